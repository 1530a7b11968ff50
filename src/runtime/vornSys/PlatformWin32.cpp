#include <malloc.h>
#include <windows.h>

#include "vornSys/Platform.h"
#include "vornSys/SpinLock.h"

namespace vorn {

void SleepBriefly() {
    Sleep(1);
}

void* PlatformGetCrtHeapHandle() {
    return reinterpret_cast<void*>(_get_heap_handle());
}

void PlatformEnableLowFragmentationHeap(void* heap) {
    if (heap == nullptr) return;
    ULONG lowFragmentation = 2;
    // Failure only costs fragmentation (older systems, debuggers); ignore it.
    HeapSetInformation(heap, HeapCompatibilityInformation, &lowFragmentation,
                       sizeof(lowFragmentation));
}

size_t PlatformHeapBlockSize(void* block) {
    return _msize(block);
}

void PlatformDebugOutput(const char* text) {
    OutputDebugStringA(text);
}

bool PlatformAskContinue(const char* question) {
    // Anything but an explicit No (a box that could not be shown included) goes on.
    return MessageBoxA(nullptr, question, "Error", MB_YESNO) != IDNO;
}

void PlatformBreak() {
    DebugBreak();
}

}  // namespace vorn

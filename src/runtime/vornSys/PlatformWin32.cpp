#include <malloc.h>
#include <windows.h>

#include "vornSys/Platform.h"
#include "vornSys/SpinLock.h"

namespace vorn {

void SleepBriefly() {
    Sleep(1);
}

// Both are looked up at run time: Windows 2000 has neither, and a static
// import would stop the program from loading there before it can say why.
void* PlatformGetCrtHeapHandle() {
    using GetHeapHandleFn = intptr_t(__cdecl*)();
    HMODULE crt = GetModuleHandleW(L"msvcrt.dll");
    if (crt == nullptr) return nullptr;
    auto getHeapHandle = reinterpret_cast<GetHeapHandleFn>(GetProcAddress(crt, "_get_heap_handle"));
    return getHeapHandle != nullptr ? reinterpret_cast<void*>(getHeapHandle()) : nullptr;
}

void PlatformEnableLowFragmentationHeap(void* heap) {
    if (heap == nullptr) return;
    using HeapSetInformationFn = BOOL(WINAPI*)(HANDLE, HEAP_INFORMATION_CLASS, PVOID, SIZE_T);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    auto heapSetInformation = reinterpret_cast<HeapSetInformationFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "HeapSetInformation")));
    if (heapSetInformation == nullptr) return;
    ULONG lowFragmentation = 2;
    // Failure only costs fragmentation (older systems, debuggers); ignore it.
    heapSetInformation(heap, HeapCompatibilityInformation, &lowFragmentation,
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

// The few operating-system calls of the runtime library, implemented once for
// Windows and once for POSIX hosts so the rest stays portable.
#pragma once

#include <cstddef>

namespace vorn {

void* PlatformGetCrtHeapHandle();
void PlatformEnableLowFragmentationHeap(void* heap);
// Usable size of a block from malloc/realloc.
size_t PlatformHeapBlockSize(void* block);
void PlatformDebugOutput(const char* text);
// Shows the error question; true for Yes.
bool PlatformAskContinue(const char* question);
void PlatformBreak();

}  // namespace vorn

/*
 * Backs the runtime's portable calls with POSIX and C library ones; the heap handle, heap tuning
 * and debug output have no work to do here.
 */
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "vornSys/Platform.h"
#include "vornSys/SpinLock.h"

namespace vorn {

void SleepBriefly() {
    // One million nanoseconds is one millisecond.
    timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

void* PlatformGetCrtHeapHandle() {
    return nullptr;
}

void PlatformEnableLowFragmentationHeap(void*) {}

size_t PlatformHeapBlockSize(void* block) {
    return malloc_usable_size(block);
}

void PlatformDebugOutput(const char*) {}

bool PlatformAskContinue(const char* question) {
    fprintf(stderr, "%s [y/n]\n", question);
    fflush(stderr);
    // Without a terminal nobody can answer: go on, as for Yes.
    if (!isatty(STDIN_FILENO)) return true;
    // End of input gives EOF, which counts as Yes.
    int answer = getchar();
    return answer != 'n' && answer != 'N';
}

void PlatformBreak() {
    raise(SIGTRAP);
}

}  // namespace vorn

// The image's load configuration, which the loader finds through the PE's
// load-config directory (tools/pe_release.py sets it: the linker does not).
#include <windows.h>

#include <cstddef>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {
// Windows 2000 and XP take an x86 load config only at this size; it covers
// the dependent-load flags, which later systems read.
constexpr DWORD kLoadConfigSize = 64;
}  // namespace

static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, Reserved1) == 0x36,
              "the dependent-load flags sit where the loader reads them");
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, SEHandlerTable) == kLoadConfigSize,
              "the structure's first 64 bytes end before the SEH table");

// The DLLs that the system's own libraries import while ours are resolved,
// before WinMain can restrict anything, come from the system folder only
// (Windows 10 1607 and later read this; older systems skip the field). The
// SEH fields stay zero, which every loader reads as "no handler table":
// GCC and GNU ld build none for i686.
extern "C" __attribute__((used)) const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used = {
    kLoadConfigSize,              // Size
    0,                            // TimeDateStamp
    0, 0,                         // MajorVersion, MinorVersion
    0, 0,                         // GlobalFlagsClear, GlobalFlagsSet
    0,                            // CriticalSectionDefaultTimeout
    0, 0,                         // DeCommitFreeBlockThreshold, DeCommitTotalFreeThreshold
    0,                            // LockPrefixTable
    0, 0,                         // MaximumAllocationSize, VirtualMemoryThreshold
    0, 0,                         // ProcessHeapFlags, ProcessAffinityMask
    0,                            // CSDVersion
    LOAD_LIBRARY_SEARCH_SYSTEM32, // Reserved1: the dependent-load flags
    0, 0,                         // EditList, SecurityCookie
    0, 0,                         // SEHandlerTable, SEHandlerCount
};

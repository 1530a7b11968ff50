// The program's entry point: restricts where DLLs come from, mounts the
// archives, reads the language list and the command line, runs the setup.
#include <windows.h>

#include <cwchar>

#include "config/Archives.h"
#include "config/Languages.h"
#include "config/SetupScript.h"
#include "core/CommandLine.h"
#include "core/SetupDriver.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

constexpr int kOwnFileNameChars = 261;  // 260 characters and the terminator

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFn)(DWORD);
typedef BOOL(WINAPI* SetDllDirectoryWFn)(LPCWSTR);

// A setup runs from a download folder, where anyone may have left a DLL of
// a system library's name: nothing is ever loaded from the program's folder
// nor from the current directory. Both calls are looked up because older
// systems lack them.
void RestrictDllSearch() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    auto setDirectory = reinterpret_cast<SetDllDirectoryWFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
    if (setDirectory) setDirectory(L"");
}

// A copy run as "<name>.tmp" removes itself at the next restart.
void ScheduleRemovalOfTemporaryCopy() {
    WCHAR name[kOwnFileNameChars];
    const DWORD length = GetModuleFileNameW(nullptr, name, kOwnFileNameChars);
    // A name cut to the buffer is not the file's name.
    if (length == 0 || length >= static_cast<DWORD>(kOwnFileNameChars)) return;
    if (length >= 4 && _wcsicmp(name + length - 4, L".tmp") == 0)
        MoveFileExW(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    ScheduleRemovalOfTemporaryCopy();
    if (!MountArchives(instance)) return -1;
    if (!LoadLanguageList(GetScriptRoot())) return -1;

    ArgumentList args;
    SplitCommandLine(GetCommandLineW(), &args);
    const LanguageRequest request = FindLanguageOption(args, GetLanguageCount(), GetLanguageIdAt);
    RunSetup(instance, request.given, request.id);
    CoUninitialize();
    return 0;
}

#include <windows.h>

#include <cwchar>

#include "services/SystemLibrary.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {
typedef BOOL(WINAPI* SetDefaultDllDirectoriesFn)(DWORD);
typedef BOOL(WINAPI* SetDllDirectoryWFn)(LPCWSTR);
}  // namespace

// A setup runs from a download folder, where anyone may have left a DLL of a
// system library's name. SetDefaultDllDirectories (Windows 8, and Vista or 7
// with the loader update) takes every later search, the system libraries'
// own loads included, to the system folder alone. Without it nothing can
// take the program's folder out of the search: SetDllDirectoryW(L"") only
// removes the current folder, so a library that a system DLL loads by bare
// name and that is not a KnownDLL can still come from beside the program
// there (the README's security notes say which systems that leaves). Both
// calls are looked up because older systems lack them.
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

// System libraries are loaded from the system folder only, never through the
// search order, which starts with the program's own folder.
HMODULE LoadSystemLibrary(const WCHAR* name) {
    // The flag is understood where AddDllDirectory exists (Windows 8, and 7
    // or Vista with the loader update); older systems reject it.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel && GetProcAddress(kernel, "AddDllDirectory")) {
        HMODULE m = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (m || GetLastError() != ERROR_INVALID_PARAMETER) return m;
    }
    return LoadSystemLibraryByPath(name);
}

HMODULE LoadSystemLibraryByPath(const WCHAR* name) {
    WCHAR path[MAX_PATH];
    UINT len = GetSystemDirectoryW(path, MAX_PATH);
    size_t nameLen = wcslen(name);
    if (len == 0 || len + 1 + nameLen >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    path[len++] = L'\\';
    wmemcpy(path + len, name, nameLen + 1);
    // The libraries this one imports are then searched in its own folder
    // first, not in the program's.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

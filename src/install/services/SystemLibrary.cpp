#include <windows.h>

#include <cwchar>

#include "install/services/SystemLibrary.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// A setup runs from a download folder, where anyone may have left a DLL of a
// system library's name: system libraries are loaded from the system folder
// only, never through the search order, which starts with the program's own
// folder.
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

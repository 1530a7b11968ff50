#include <windows.h>

#include <cwchar>

#include "install/SystemServices.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

ShellFunctions g_ShellFunctions = {};

namespace {

const WCHAR kShellLibrary[] = L"shell32.dll";

// A setup runs from a download folder, where anyone may have left a DLL of
// the same name: load the shell only from the system folder, never through
// the search order, which starts with the program's own folder.
HMODULE LoadSystemLibrary(const WCHAR* name) {
    // The flag is understood where AddDllDirectory exists (Windows 8, and 7
    // or Vista with the loader update); elsewhere it is rejected.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel && GetProcAddress(kernel, "AddDllDirectory")) {
        HMODULE m = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (m || GetLastError() != ERROR_INVALID_PARAMETER) return m;
    }
    WCHAR path[MAX_PATH];
    UINT len = GetSystemDirectoryW(path, MAX_PATH);
    size_t nameLen = wcslen(name);
    if (len == 0 || len + 1 + nameLen >= MAX_PATH) return nullptr;
    path[len++] = L'\\';
    wmemcpy(path + len, name, nameLen + 1);
    return LoadLibraryW(path);
}

template <class Fn>
Fn Lookup(HMODULE m, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

}  // namespace

bool LoadShellFunctions() {
    ShellFunctions& sf = g_ShellFunctions;
    if (sf.loadFailed) return false;
    if (sf.loaded) return true;

    // Never freed: the entry points are used until the process ends.
    HMODULE shell = LoadSystemLibrary(kShellLibrary);
    if (shell) {
        sf.getFolderLocation = Lookup<SHGetFolderLocationFn>(shell, "SHGetFolderLocation");
        sf.getMalloc = Lookup<SHGetMallocFn>(shell, "SHGetMalloc");
        sf.getPathFromIDList = Lookup<SHGetPathFromIDListFn>(shell, "SHGetPathFromIDList");
        sf.getFolderPathW = Lookup<SHGetFolderPathWFn>(shell, "SHGetFolderPathW");
        sf.createDirectoryExW = Lookup<SHCreateDirectoryExWFn>(shell, "SHCreateDirectoryExW");
    }
    if (shell && sf.getFolderLocation && sf.getMalloc && sf.getPathFromIDList)
        sf.loaded = true;
    else
        sf.loadFailed = true;
    return sf.loaded;
}

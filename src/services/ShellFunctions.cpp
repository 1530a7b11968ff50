#include <windows.h>

#include <cwchar>

#include "services/ShellFunctions.h"
#include "services/SystemLibrary.h"

ShellFunctions g_ShellFunctions = {};

namespace {

const WCHAR kShellLibrary[] = L"shell32.dll";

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

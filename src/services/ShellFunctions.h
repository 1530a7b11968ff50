// The shell's entry points, looked up at run time in the system's shell32.
#pragma once

#include <windows.h>
#include <objbase.h>

typedef HRESULT(WINAPI* SHGetFolderLocationFn)(HWND, int, HANDLE, DWORD, void** pidl);
typedef HRESULT(WINAPI* SHGetMallocFn)(IMalloc**);
typedef BOOL(WINAPI* SHGetPathFromIDListFn)(const void* pidl, char* path);
typedef HRESULT(WINAPI* SHGetFolderPathWFn)(HWND, int, HANDLE, DWORD, WCHAR*);
typedef int(WINAPI* SHCreateDirectoryExWFn)(HWND, const WCHAR*, const SECURITY_ATTRIBUTES*);

// Looked up in shell32 once and kept for the run. Written only by
// LoadShellFunctions (the install thread calls it before any other user).
struct ShellFunctions {
    SHGetFolderLocationFn getFolderLocation;
    SHGetMallocFn getMalloc;
    SHGetPathFromIDListFn getPathFromIDList;
    SHGetFolderPathWFn getFolderPathW;          // may be null when loaded
    SHCreateDirectoryExWFn createDirectoryExW;  // may be null when loaded
    bool loaded;                                // library and the first three entry points found
    bool loadFailed;                            // an attempt failed; never retried
};
extern ShellFunctions g_ShellFunctions;

bool LoadShellFunctions();

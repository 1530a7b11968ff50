/* A stand-in for the shell library, dropped beside a test program the way a
   hostile download folder could hold one. Its folder path gives it away. */
#include <windows.h>

static const char kPlantedPath[] = "C:\\planted-shell";

HRESULT WINAPI SHGetFolderLocation(HWND w, int csidl, HANDLE token, DWORD flags, void** pidl) {
    (void)w, (void)csidl, (void)token, (void)flags;
    *pidl = (void*)kPlantedPath;
    return S_OK;
}

HRESULT WINAPI SHGetMalloc(void** out) {
    *out = NULL;
    return E_FAIL;
}

BOOL WINAPI SHGetPathFromIDList(const void* pidl, char* path) {
    (void)pidl;
    lstrcpyA(path, kPlantedPath);
    return TRUE;
}

/* A library of a system name dropped beside setup.exe, the way a download
   folder could hold one. Loading it leaves "<name>.loaded" beside it. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH + 8];
        DWORD n = GetModuleFileNameA(instance, path, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            lstrcpyA(path + n, ".loaded");
            HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
            if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        }
    }
    return TRUE;
}

/* The one function setup.exe would want from powrprof.dll. */
BOOLEAN WINAPI SetSuspendState(BOOLEAN a, BOOLEAN b, BOOLEAN c) {
    (void)a, (void)b, (void)c;
    return FALSE;
}

// Helper program for the watcher's tests: shows one message box and exits
// with the id of the button pressed. Arguments: caption, text, flags (hex).
#include <windows.h>

#include <cstdlib>
#include <shellapi.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    WCHAR** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 4) return 100;
    UINT flags = UINT(wcstoul(argv[3], nullptr, 16));
    return MessageBoxW(nullptr, argv[2], argv[1], flags);
}

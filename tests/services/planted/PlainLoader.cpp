// Loads a system library by its bare name (argument 1, "shell32.dll" by
// default), as a program that trusts the search order would, and exits with
// 1 when the copy beside it was taken, 0 when the system's, 2 when none.
#include <windows.h>

#include <cwchar>

int main(int argc, char** argv) {
    WCHAR name[MAX_PATH] = L"shell32.dll";
    if (argc > 1) MultiByteToWideChar(CP_ACP, 0, argv[1], -1, name, MAX_PATH);
    HMODULE m = LoadLibraryW(name);
    if (!m) return 2;
    WCHAR loaded[MAX_PATH], own[MAX_PATH];
    GetModuleFileNameW(m, loaded, MAX_PATH);
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    WCHAR* slash = wcsrchr(own, L'\\');
    if (slash) slash[1] = 0;
    return _wcsnicmp(loaded, own, wcslen(own)) == 0 ? 1 : 0;
}

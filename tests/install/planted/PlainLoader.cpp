// Loads the shell library by its bare name, as a program that trusts the
// search order would, and exits with 1 when the copy beside it was taken,
// 0 when the system's, 2 when none loaded.
#include <windows.h>

#include <cwchar>

int main() {
    HMODULE m = LoadLibraryW(L"shell32.dll");
    if (!m) return 2;
    WCHAR loaded[MAX_PATH], own[MAX_PATH];
    GetModuleFileNameW(m, loaded, MAX_PATH);
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    WCHAR* slash = wcsrchr(own, L'\\');
    if (slash) slash[1] = 0;
    return _wcsnicmp(loaded, own, wcslen(own)) == 0 ? 1 : 0;
}

// A stand-in game for the launch tests: writes "started.txt" into its
// current directory with that directory, its own path and its command line,
// one per line, then ends.
#include <windows.h>

#include <cwchar>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    WCHAR cwd[MAX_PATH] = L"", self[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, cwd);
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    HANDLE f = CreateFileW(L"started.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    const WCHAR* parts[] = {cwd, L"\n", self, L"\n", GetCommandLineW(), L"\n"};
    for (const WCHAR* p : parts) {
        DWORD written;
        WriteFile(f, p, static_cast<DWORD>(wcslen(p) * sizeof(WCHAR)), &written, nullptr);
    }
    CloseHandle(f);
    return 0;
}

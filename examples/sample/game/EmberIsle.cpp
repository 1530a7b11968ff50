// Ember Isle: the stand-in game that the sample product patches. It does
// what the setup expects of a real game and nothing more: it holds the
// game's mutex while it runs (the setup refuses to patch a running game),
// carries a version resource (the setup registers that version), and shows
// one window with its name and version.
//
// For tests and the demo it also understands two environment variables:
//   EMBERISLE_REPORT=<file>   write the current folder, the command line and
//                             the version to <file> (UTF-8), one per line
//   EMBERISLE_EXIT_AFTER=<ms> close itself after that many milliseconds
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "EmberIsleVersion.h"

namespace {

// Must match Install/GameMutex of the sample product's setup script.
const wchar_t kGameMutex[] = L"EmberIsleGameMutex";
const wchar_t kWindowClass[] = L"EmberIsleWindow";
constexpr UINT_PTR kExitTimer = 1;
constexpr DWORD kEnvChars = 1024;  // limit of the variables read

void WriteUtf8Line(FILE* file, const wchar_t* text) {
    char line[4 * kEnvChars];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, line, sizeof(line), nullptr, nullptr);
    if (n > 0) fprintf(file, "%s\n", line);
}

// The report lets a test see how the game was started without any window
// inspection: from which folder, with which arguments, which build.
void WriteStartReport() {
    wchar_t path[kEnvChars];
    DWORD n = GetEnvironmentVariableW(L"EMBERISLE_REPORT", path, kEnvChars);
    if (n == 0 || n >= kEnvChars) return;
    FILE* file = _wfopen(path, L"wb");
    if (!file) return;
    wchar_t folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    WriteUtf8Line(file, length > 0 && length < MAX_PATH ? folder : L"");
    WriteUtf8Line(file, GetCommandLineW());
    WriteUtf8Line(file, EMBERISLE_VERSION_TEXT_W);
    fclose(file);
}

UINT ExitAfterMilliseconds() {
    wchar_t text[32];
    DWORD n = GetEnvironmentVariableW(L"EMBERISLE_EXIT_AFTER", text, 32);
    if (n == 0 || n >= 32) return 0;
    long value = wcstol(text, nullptr, 10);
    return value > 0 ? static_cast<UINT>(value) : 0;
}

LRESULT CALLBACK GameWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            HBRUSH sea = CreateSolidBrush(RGB(24, 48, 96));
            FillRect(dc, &client, sea);
            DeleteObject(sea);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 180, 80));
            wchar_t title[64];
            swprintf(title, 64, L"Ember Isle %ls", EMBERISLE_VERSION_TEXT_W);
            DrawTextW(dc, title, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kExitTimer) DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    // A second copy would find the mutex taken; like a real game, it just
    // leaves instead of running twice.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kGameMutex);
    if (!mutex) return 1;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return 2;
    }
    WriteStartReport();

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = GameWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(EMBERISLE_ICON_ID));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowExW(0, kWindowClass, L"Ember Isle", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 480, 320, nullptr, nullptr, instance, nullptr);
    if (!window) {
        CloseHandle(mutex);
        return 1;
    }
    if (UINT after = ExitAfterMilliseconds()) SetTimer(window, kExitTimer, after, nullptr);
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}

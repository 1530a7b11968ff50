// Builds a stand-in for the main window and the wizard host (with buttons
// and a nested page), then ends through FatalError:
//   fatal_error_child.exe main|thread|long|text
// Exit code 9 would mean FatalError returned.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "wizardbase/FatalError.h"
#include "wizardbase/WizardFramework.h"

namespace {

std::wstring g_Scenario;

[[noreturn]] void Fail() {
    if (g_Scenario == L"long") {
        std::wstring text(300, L'x');
        FatalError(L"%s tail", text.c_str());
    }
    if (g_Scenario == L"text") {
        // A translation's stray conversions: as a format they would read
        // arguments that were never passed (and %n would write through one).
        FatalErrorWithText(L"%s: 100% done, %d %n %S%%", L"C:\\Game %s");
    }
    FatalError(L"%d is not a valid disk-number!\n", 7);
}

DWORD WINAPI Worker(void*) {
    Fail();
}

HWND Make(const wchar_t* cls, const wchar_t* title, DWORD style, HWND parent) {
    return CreateWindowExW(0, cls, title, style, 10, 10, 300, 200, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) return 2;
    g_Scenario = argv[1];

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvaneStandIn";
    RegisterClassW(&wc);
    g_MainWnd = Make(L"OrvaneStandIn", L"Stand-in main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    g_WizardWnd = Make(L"OrvaneStandIn", L"Stand-in host", WS_POPUP | WS_VISIBLE, g_MainWnd);
    Make(L"BUTTON", L"Next", WS_CHILD | WS_VISIBLE, g_WizardWnd);
    HWND page = Make(L"OrvaneStandIn", L"page", WS_CHILD | WS_VISIBLE, g_WizardWnd);
    Make(L"BUTTON", L"Option", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, page);

    if (g_Scenario == L"thread") {
        // The user-interface thread keeps pumping, as the wizard's does.
        CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        return 9;
    }
    Fail();
}

// Runs the real wizard host over a stand-in main window, as the setup
// driver does, for the tests that drive it from outside:
//   wizard_child.exe [--seven] [--custom] [--script=FILE] [--cwd=DIR]
//                    [--language=ID] [--faulting-sse] [--faulting-mmx]
//                    [--hold-install=EVENT] [--hold-archive-check=EVENT]
//                    [--report=FILE]
// --script replaces the linked product's script; --report writes what the
// run left behind ("aborted=0 startgame=1 page=5") once the loop has ended.
// --hold-install pauses the install thread from the start, at its first
// report, until the test sets the named event: a copy that would otherwise
// be over before a click can reach it. --hold-archive-check holds the
// check of the payload's streams, which the mount leaves running, until the
// test sets the named event: the person then reaches the copy while it runs.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "config/Archives.h"
#include "config/Languages.h"
#include "config/SetupScript.h"
#include "core/ProcessorChecks.h"
#include "core/StartupChecks.h"
#include "core/WizardHost.h"
#include "install/InstallPlan.h"
#include "install/InstallThread.h"
#include "services/SystemLibrary.h"
#include "res/ResourceIds.h"
#include "vornXML/XMLTree.h"
#include "wizard/Wizard.h"

namespace {

// Hosts the wizard in a process of its own, set up from command-line options. wmain loads the
// archives and the script, puts the options into the globals that the host works from, creates the
// main window and the host, pumps messages until WM_QUIT and finally writes the report. Exit code
// 2 means the linked data did not load and 3 that the script file did not; a refused start still
// ends with 0 and shows only in the report. Valued options are found by prefix, so their names
// include the equals sign.
std::wstring Option(int argc, wchar_t** argv, const wchar_t* name) {
    size_t length = wcslen(name);
    for (int i = 1; i < argc; ++i)
        if (wcsncmp(argv[i], name, length) == 0) return argv[i] + length;
    return std::wstring();
}

// Compares the whole argument, unlike Option, so a longer argument that merely begins with the
// name does not count.
bool Flag(int argc, wchar_t** argv, const wchar_t* name) {
    for (int i = 1; i < argc; ++i)
        if (wcscmp(argv[i], name) == 0) return true;
    return false;
}

bool UseScriptFile(const std::wstring& path) {
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return false;
    std::string xml;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) xml.append(chunk, got);
    fclose(file);
    vorn::XMLTree* tree = vorn::ParseXmlTree(xml.data(), uint32_t(xml.size()));
    if (!tree) return false;
    g_ScriptTree = tree;  // the old tree stays: nothing may point into a freed one
    // The language list came from the linked script, so it is loaded again from the new one.
    return LoadLanguageList(GetScriptRoot());
}

// Waits on a thread of its own, so the main thread can go on handling messages while the install
// is held.
DWORD WINAPI ReleaseHold(LPVOID event) {
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    ResumeInstall();
    return 0;
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeMainWindow(HINSTANCE instance) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The tests check this class name as the owner of the refusal boxes.
    wc.lpszClassName = L"OrvaneTestMain";
    RegisterClassW(&wc);
    HWND main =
        CreateWindowExW(0, L"OrvaneTestMain", L"", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                        GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    return main;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    CoInitialize(nullptr);
    LoadSystemLibrary(L"riched32.dll");
    std::wstring holdCheck = Option(argc, argv, L"--hold-archive-check=");
    if (!holdCheck.empty()) g_ArchiveCheckHold = CreateEventW(nullptr, TRUE, FALSE, holdCheck.c_str());
    if (!MountArchives(instance) || !LoadLanguageList(GetScriptRoot())) return 2;
    std::wstring script = Option(argc, argv, L"--script=");
    if (!script.empty() && !UseScriptFile(script)) return 3;
    std::wstring language = Option(argc, argv, L"--language=");
    if (!language.empty())
        SetLanguage(uint16_t(wcstoul(language.c_str(), nullptr, 10)));
    else
        ChooseDefaultLanguage();
    std::wstring cwd = Option(argc, argv, L"--cwd=");
    if (!cwd.empty()) SetCurrentDirectoryW(cwd.c_str());
    UseFaultingProbesForTest(Flag(argc, argv, L"--faulting-sse"),
                             Flag(argc, argv, L"--faulting-mmx"));
    if (Flag(argc, argv, L"--seven"))
        UseSevenPageTable();
    else
        UseSixPageTable();
    if (Flag(argc, argv, L"--custom")) g_EasyInstall = false;
    std::wstring hold = Option(argc, argv, L"--hold-install=");
    if (!hold.empty()) {
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, hold.c_str());
        PauseInstall();
        CloseHandle(CreateThread(nullptr, 0, ReleaseHold, release, 0, nullptr));
    }
    g_hInstance = instance;

    g_MainWnd = MakeMainWindow(instance);
    g_CurrentPage = -1;
    g_WizardWnd = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_WIZARD_HOST), g_MainWnd,
                                     WizardHostProc, 0);
    if (g_WizardWnd && !g_SetupAborted) {
        RECT r;
        GetWindowRect(g_WizardWnd, &r);
        int w = r.right - r.left, h = r.bottom - r.top;
        SetWindowPos(g_WizardWnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (g_WizardWnd && IsDialogMessageW(g_WizardWnd, &msg)) continue;
        if (g_CurrentPage >= 0 && g_PageTable[g_CurrentPage].hwnd &&
            IsDialogMessageW(g_PageTable[g_CurrentPage].hwnd, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (g_SetupMutex) CloseHandle(g_SetupMutex);

    std::wstring report = Option(argc, argv, L"--report=");
    if (!report.empty()) {
        if (FILE* out = _wfopen(report.c_str(), L"w")) {
            fprintf(out, "aborted=%d startgame=%d page=%d language=%u\n", g_SetupAborted ? 1 : 0,
                    g_OptStartGame ? 1 : 0, g_CurrentPage, unsigned(GetCurrentLanguageId()));
            fclose(out);
        }
    }
    EndArchiveCheck();
    CoUninitialize();
    return 0;
}

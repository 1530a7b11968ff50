#include "core/SetupDriver.h"

#include <commctrl.h>
#include <objbase.h>

#include "config/Languages.h"
#include "config/SetupScript.h"
#include "core/LaunchGame.h"
#include "core/MainWindow.h"
#include "core/StartupChecks.h"
#include "core/WizardHost.h"
#include "install/InstallPlan.h"
#include "services/Registry.h"
#include "services/SystemLibrary.h"
#include "services/WindowsVersion.h"
#include "services/Win32Handles.h"
#include "vornXML/XMLTree.h"
#include "wizard/Wizard.h"
#include "wizardbase/WizardFramework.h"
#include "config/ProgramTexts.h"

namespace {

constexpr int kHostTemplate = 102;
constexpr int kIconGroup = 180;

void ShowDriverError(const wchar_t* text) {
    OwnedWideString caption = GetLocalString(kTextExitSetup, GetCurrentLanguageId());
    MessageBoxW(nullptr, text, caption.Get(), MB_OK | MB_ICONERROR);
}

// Tries the right itself by creating a key. The handle is closed before the key is deleted, so the
// test does not hold open what it removes.
bool MayWriteMachineKeys() {
    win::RegKey key;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, kPermissionTestKey, key.Receive()) != ERROR_SUCCESS)
        return false;
    key.Close();
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kPermissionTestKey);
    return true;
}

// Half, rounded down also when the host is larger than the screen.
int HalfDown(int v) {
    // Plain division rounds towards zero: -5 / 2 is -2, while this gives -((1 + 5) / 2) = -3. Even
    // values are exact, as -4 gives -2.
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

void CentreHost() {
    RECT r;
    GetWindowRect(g_WizardWnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = HalfDown(GetSystemMetrics(SM_CXMAXIMIZED) - w);
    const int y = HalfDown(GetSystemMetrics(SM_CYMAXIMIZED) - h);
    // A refused start leaves the host hidden; its quit message ends the loop.
    if (!g_SetupAborted)
        SetWindowPos(g_WizardWnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_SHOWWINDOW);
}

}  // namespace

void RunMessageLoop() {
    MSG msg;
    // GetMessageW gives -1 on an invalid call; that must end the loop too,
    // not spin on it.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A message that IsDialogMessageW has handled must not be dispatched a second time, hence
        // the continue.
        if (g_WizardWnd && IsDialogMessageW(g_WizardWnd, &msg)) continue;
        // The page index is -1 until the first page is shown, so it is tested before it is used on
        // the table.
        if (g_CurrentPage >= 0 && g_PageTable && g_PageTable[g_CurrentPage].hwnd &&
            IsDialogMessageW(g_PageTable[g_CurrentPage].hwnd, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

int RunSetup(HINSTANCE instance, bool languageGiven, uint16_t languageId) {
    InitCommonControls();
    CoInitialize(nullptr);
    if (IsVistaOrLater()) {
        // The Task Scheduler calls of LaunchGame need this setting.
        CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    }
    // The licence page's rich edit class; from the system folder only, never
    // a copy beside the program.
    LoadSystemLibrary(L"RichEd32.dll");

    if (languageGiven)
        SetLanguage(languageId);
    else
        ChooseDefaultLanguage();
    // The page table and g_hInstance must be set before the host dialog is created, because its
    // WM_INITDIALOG loads the page templates from them.
    UseSixPageTable();
    g_hInstance = instance;

    // Comes after the language choice so that the refusal appears in that language.
    if (!MayWriteMachineKeys()) {
        OwnedWideString text = GetLocalString(kTextInstallNoPermission, GetCurrentLanguageId());
        ShowDriverError(text.Get());
        return -1;
    }
    ChooseBackgroundImage();
    const vorn::XMLTreeNode* root = GetScriptRoot();
    if (!root || !root->FindNode("InstallTypes")) {
        ShowDriverError(L"Could not find installtypes section in the XML!");
        return -1;
    }

    WNDCLASSW wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconGroup));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = kMainWindowClass;
    wc.lpszClassName = kMainWindowClass;
    RegisterClassW(&wc);
    {
        OwnedWideString title = GetLocalString(kTextInstallNameSetup, GetCurrentLanguageId());
        g_MainWnd =
            CreateWindowExW(0, kMainWindowClass, title.Get(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0,
                            0, GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED),
                            nullptr, nullptr, instance, nullptr);
    }
    ShowWindow(g_MainWnd, SW_SHOW);
    // Paints the background now. The host's creation below may stop at a message box, which would
    // otherwise stand over an unpainted window.
    InvalidateRect(g_MainWnd, nullptr, FALSE);
    UpdateWindow(g_MainWnd);

    // The start-up checks show page g_CurrentPage + 1, so -1 makes that page 0.
    g_CurrentPage = -1;
    g_WizardWnd =
        CreateDialogParamW(instance, MAKEINTRESOURCEW(kHostTemplate), g_MainWnd, WizardHostProc, 0);
    if (g_WizardWnd) CentreHost();

    RunMessageLoop();

    // Held through the whole loop to keep a second setup out, and given up before the game is
    // started.
    if (g_SetupMutex) CloseHandle(g_SetupMutex);
    g_SetupMutex = nullptr;
    if (g_OptStartGame) LaunchGame();
    return 0;
}

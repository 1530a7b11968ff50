// The page switch: the only code that creates and destroys pages and moves
// g_CurrentPage.
#include "config/Languages.h"
#include "install/InstallPlan.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

namespace {

// Every page sits here in the host's client area.
constexpr int kPageX = 16;
constexpr int kPageY = 22;

void ApplyButtons(HWND host, uint32_t flags) {
    EnableWindow(GetDlgItem(host, kHostBackButton), (flags & PAGE_BACK) != 0);
    EnableWindow(GetDlgItem(host, kHostNextButton), (flags & PAGE_NEXT) != 0);
    EnableWindow(GetDlgItem(host, kHostFinishButton), (flags & PAGE_FINISH) != 0);
}

}  // namespace

void SetLocalText(HWND window, const wchar_t* key) {
    if (window) SetWindowTextW(window, LocalText(key).Get());
}

void SetLocalDlgItemText(HWND dialog, int id, const wchar_t* key) {
    SetLocalText(GetDlgItem(dialog, id), key);
}

void RefreshHostTexts() {
    SetLocalText(g_MainWnd, kTextInstallNameSetup);
    if (!g_WizardWnd) return;
    SetLocalText(g_WizardWnd, kTextInstallNameSetup);
    SetLocalDlgItemText(g_WizardWnd, kHostCloseButton, kTextCancel);
    SetLocalDlgItemText(g_WizardWnd, kHostBackButton, kTextBack);
    SetLocalDlgItemText(g_WizardWnd, kHostNextButton, kTextNext);
    SetLocalDlgItemText(g_WizardWnd, kHostFinishButton, kTextFinish);
}

void ShowPage(HWND host, int index) {
    if (index == g_CurrentPage) return;
    if (!g_PageTable || index < 0 || index >= g_PageCount || index >= kMaxWizardPages) return;

    if (g_CurrentPage >= 0) {
        WizardPage& current = g_PageTable[g_CurrentPage];
        if (current.leave && !current.leave(current.hwnd, index > g_CurrentPage)) return;
        // A page left and shown again says its refusal again.
        ForgetNotEnoughDiskSpace();
        if (current.hwnd) {
            g_PageSwitching = true;
            DestroyWindow(current.hwnd);
            g_PageSwitching = false;
        }
    }

    g_CurrentPage = index;
    WizardPage& page = g_PageTable[index];
    page.hwnd = nullptr;
    // A template the host could not load makes no page; the buttons still
    // follow the entry.
    if (g_PageTemplates[index])
        page.hwnd = CreateDialogIndirectParamW(g_hInstance, g_PageTemplates[index], host,
                                               page.dialogProc, 0);
    if (page.hwnd) {
        SetWindowPos(page.hwnd, HWND_TOP, kPageX, kPageY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(page.hwnd, SW_SHOW);
        UpdateWindow(page.hwnd);
    }
    ApplyButtons(host, page.flags);
    // Through the dialog manager, so that the host keeps Next as its focus
    // when it is shown or activated again.
    SendMessageW(host, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(host, kHostNextButton)),
                 TRUE);
}

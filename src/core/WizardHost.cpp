// The wizard controller.
#include "core/WizardHost.h"

#include "config/Languages.h"
#include "core/StartupChecks.h"
#include "install/InstallPlan.h"
#include "install/InstallThread.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

namespace {

void LoadPageTemplates() {
    HMODULE module = g_hInstance ? g_hInstance : GetModuleHandleW(nullptr);
    for (int i = 0; i < g_PageCount && i < kMaxWizardPages; ++i) {
        g_PageTemplates[i] = nullptr;
        HRSRC found =
            FindResourceW(module, MAKEINTRESOURCEW(g_PageTable[i].dialogId), MAKEINTRESOURCEW(5));
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        g_PageTemplates[i] =
            loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
    }
}

void EnableButton(HWND host, int id, bool on) {
    EnableWindow(GetDlgItem(host, id), on);
}

void EnableBackNext(HWND host) {
    uint32_t flags = g_PageTable[g_CurrentPage].flags;
    EnableButton(host, kHostBackButton, flags & PAGE_BACK);
    EnableButton(host, kHostNextButton, flags & PAGE_NEXT);
}

// A click queued before the buttons were updated, or a command sent by
// another program, must not move past a page whose flags keep the button
// disabled (the copy page, above all, while the thread runs).
bool IsAllowed(uint32_t flag) {
    return g_CurrentPage >= 0 && (g_PageTable[g_CurrentPage].flags & flag) != 0;
}

void OnBack(HWND host) {
    if (g_CurrentPage <= 0 || !IsAllowed(PAGE_BACK)) return;
    ShowPage(host, g_CurrentPage - 1);
    EnableBackNext(host);
}

void OnNext(HWND host) {
    if (g_CurrentPage < 0 || g_CurrentPage >= g_PageCount - 1 || !IsAllowed(PAGE_NEXT)) return;
    if (g_CurrentPage == GetInfoPageIndex() && g_EasyInstall) {
        // The easy install skips the path and summary pages, and makes the
        // path page's check itself, on the folder the start-up checks found.
        if (MayInstallHere(host, FolderTexts::kEasy)) ShowPage(host, g_CurrentPage + 3);
        return;
    }
    ShowPage(host, g_CurrentPage + 1);
    EnableBackNext(host);
}

// True while the quit question is open. Every way of closing (the Close
// button, the host's or the main window's title bar, a WM_CLOSE from
// another program) comes here on the user-interface thread while the box
// runs its own message loop, and must not stack a second question, each
// with a pause that only its own answer would release.
bool g_QuitQuestionOpen = false;

void OnClose(HWND host) {
    if (g_QuitQuestionOpen) return;
    // Once the thread has committed the files nothing can be undone, so
    // nothing is asked: the completion follows. Deciding this and pausing
    // the thread is one step, so the thread cannot commit behind an open
    // question either. The gate decides, not the Close button: the copy
    // page turns it off only when the thread's news of the commit arrives.
    if (IsInstallCommitted()) return;
    bool installing = g_CopyThread != nullptr;
    if (installing && !PauseInstall()) return;
    g_QuitQuestionOpen = true;
    int answer =
        MessageBoxW(host, LocalText(kTextQuitMessage).Get(), LocalText(kTextExitSetup).Get(),
                    MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
    g_QuitQuestionOpen = false;
    if (answer != IDYES) {
        if (installing) ResumeInstall();
        return;
    }
    if (installing) {
        // Set before the thread is let go: it stops at the very report (or
        // commit) it waits at, and comes back; the page's end waits for it
        // and rolls back.
        g_CancelCopy = 1;
        ResumeInstall();
        DestroyWindow(g_PageTable[g_CurrentPage].hwnd);
    }
    EndDialog(host, 0);
    PostQuitMessage(0);
}

void OnUpdateButtons(HWND host) {
    if (g_CurrentPage < 0) return;
    uint32_t flags = g_PageTable[g_CurrentPage].flags;
    EnableButton(host, kHostBackButton, flags & PAGE_BACK);
    EnableButton(host, kHostNextButton, flags & PAGE_NEXT);
    EnableButton(host, kHostFinishButton, flags & PAGE_FINISH);
    EnableButton(host, kHostCloseButton, flags & PAGE_CLOSE);
    if (flags & PAGE_COMPLETE) {
        DoFinishActions(host);
        EndDialog(host, 0);
        MessageBoxW(g_MainWnd, LocalText(kTextInstallEnd).Get(), LocalText(kTextExitSetup).Get(),
                    MB_OK);
        PostQuitMessage(0);
    }
}

}  // namespace

INT_PTR CALLBACK WizardHostProc(HWND host, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            g_SetupAborted = true;
            // The pages and the checks reach the host through it before
            // CreateDialogParamW has returned.
            g_WizardWnd = host;
            RefreshHostTexts();
            LoadPageTemplates();
            if (!RunStartupChecks(host)) return TRUE;
            g_SetupAborted = false;
            // The first page has put the focus on Next; TRUE would have the
            // dialog manager move it to the first button, Close.
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kHostBackButton:
                    OnBack(host);
                    return TRUE;
                case kHostNextButton:
                    OnNext(host);
                    return TRUE;
                case kHostCloseButton:
                    OnClose(host);
                    return TRUE;
                case kHostFinishButton:
                    if (IsAllowed(PAGE_FINISH))
                        SendMessageW(g_PageTable[g_CurrentPage].hwnd, WM_FINISHWIZARD, 0, 0);
                    return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
        case WM_DESTROY:
            // Closing the window asks like the Close button, whatever the
            // button's state.
            SendMessageW(host, WM_COMMAND, kHostCloseButton, 0);
            return TRUE;
        case WM_UPDATEBUTTONS:
            OnUpdateButtons(host);
            return TRUE;
    }
    return FALSE;
}

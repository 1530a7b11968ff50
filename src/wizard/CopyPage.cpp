// The copy page: runs the install thread, shows its progress and the slide
// show in step with it, and rolls back when it is destroyed mid-copy.
#include <windows.h>
#include <commctrl.h>

#include "config/Archives.h"
#include "install/InstallThread.h"
#include "res/ResourceIds.h"
#include "wizard/Pictures.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

int g_SlideCount = 0;
int g_SlideIndex = 0;

namespace {

constexpr DWORD kWaitStepMs = 100;
// Shows a position the rate limit held back while the thread waits (on a
// slow disc, say). Timer messages come after input, so it cannot hold a
// click back; it is slower than the posts, which show the copy while it
// runs, since each position drawn costs the bar about 10 ms.
constexpr UINT_PTR kCatchUpTimer = 1;
constexpr UINT kCatchUpMs = 4 * kProgressIntervalMs;
// The position the bar shows; positions only rise within a run.
int32_t g_ShownPosition = 0;

// Waits for the thread on the user-interface thread. Messages sent to this
// thread's windows are answered meanwhile: a fatal error on the install
// thread disables the wizard and shows its box through them, and would
// otherwise hang both threads.
void WaitForInstallThread(HANDLE thread) {
    for (;;) {
        DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, kWaitStepMs, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0 || result == WAIT_FAILED) return;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void EndInstallThread() {
    HANDLE thread = g_CopyThread;
    g_CopyThread = nullptr;
    WaitForInstallThread(thread);
    CloseHandle(thread);
}

int CountSlides() {
    int count = 0;
    char cursor[kSfxiNameSize] = {};
    while (g_ScreenshotsFs->FindFile("*.bmp", cursor)) ++count;
    return count;
}

void ShowPosition(HWND page, int32_t position) {
    g_ShownPosition = position;
    SendDlgItemMessageW(page, IDC_COPY_PROGRESS, PBM_SETPOS, WPARAM(position), 0);
    int slide = int(uint32_t(g_SlideCount) * uint32_t(position) / uint32_t(kProgressSpan));
    if (slide >= g_SlideCount) slide = g_SlideCount - 1;
    if (slide != g_SlideIndex) {
        ShowNextSlide(GetDlgItem(page, IDC_COPY_PICTURE));
        g_SlideIndex = slide;
    }
}

}  // namespace

INT_PTR CALLBACK CopyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            g_CancelCopy = 0;
            g_CopyThread = CreateThread(nullptr, 0, InstallThreadProc, page, 0, nullptr);
            SendDlgItemMessageW(page, IDC_COPY_PROGRESS, PBM_SETRANGE, 0,
                                MAKELPARAM(0, kProgressSpan));
            PostMessageW(g_WizardWnd, WM_UPDATEBUTTONS, 0, 0);
            g_SlideIndex = 0;
            g_SlideCount = 0;
            if (g_ScreenshotsFs) {
                g_SlideCount = CountSlides();
                g_SlideCursor[0] = 0;
                ShowNextSlide(GetDlgItem(page, IDC_COPY_PICTURE));
            }
            SetLocalDlgItemText(page, IDC_COPY_TEXT, kTextInstallCopy);
            SendMessageW(page, WM_INSTALLPROGRESS, 0, 0);
            SetTimer(page, kCatchUpTimer, kCatchUpMs, nullptr);
            return TRUE;
        case WM_TIMER:
            if (wParam == kCatchUpTimer && g_CopyThread && GetInstallPosition() > g_ShownPosition)
                ShowPosition(page, GetInstallPosition());
            return TRUE;
        case WM_INSTALLPROGRESS:
            ShowPosition(page, int32_t(wParam));
            // Only now may the thread post the next one.
            OnInstallPositionShown();
            return TRUE;
        case WM_FILESCOMMITTED:
            // Nothing can be put back now: Close goes off. A Close that came
            // before this arrived has met the committed gate and asked
            // nothing.
            g_PageTable[g_CurrentPage].flags &= ~PAGE_CLOSE;
            SendMessageW(g_WizardWnd, WM_UPDATEBUTTONS, 0, 0);
            return TRUE;
        case WM_INSTALLDONE:
            g_PageTable[g_CurrentPage].flags |= PAGE_COMPLETE;
            // The thread has posted its last message and only leaves COM.
            if (g_CopyThread) EndInstallThread();
            // Positions are posted at a limited rate, so the last may not
            // have come.
            ShowPosition(page, GetInstallPosition());
            PostMessageW(g_WizardWnd, WM_UPDATEBUTTONS, 0, 0);
            return TRUE;
        case WM_CLOSE:
            // Another program's close is the user's Close: it asks.
            if (g_WizardWnd) SendMessageW(g_WizardWnd, WM_COMMAND, kHostCloseButton, 0);
            return TRUE;
        case WM_DESTROY:
            if (g_CopyThread) {
                // Destroyed while the install runs: the user quit.
                g_CancelCopy = 1;
                ResumeInstall();  // a paused thread must reach its cancel point
                EndInstallThread();
                RemoveInstalledFiles();
            }
            EndDialog(page, 0);
            return TRUE;
    }
    return FALSE;
}

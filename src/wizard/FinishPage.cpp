// The finish page and the finish actions.
#include <windows.h>
#include <shellapi.h>

#include "config/InstallPath.h"
#include "config/Languages.h"
#include "config/SetupScript.h"
#include "install/InstallPlan.h"
#include "install/ShellIntegration.h"
#include "services/FormatBounded.h"
#include "services/SpecialFolders.h"
#include "services/WindowsVersion.h"
#include "res/ResourceIds.h"
#include "wizard/Pictures.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

namespace {

constexpr int kPictureRightMargin = 6;
constexpr int kPictureTop = 10;
constexpr int kReadmeLabelChars = 512;
constexpr int kLinkNameChars = 260;

// Sets both boxes from the option flags, which hold the real state. The click handlers change the
// flags first and then call this, so that a box cleared by the other one is redrawn too.
void CheckExclusiveBoxes(HWND page) {
    CheckDlgButton(page, IDC_FINISH_README, g_OptReadme ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_FINISH_STARTGAME, g_OptStartGame ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

// Acts on the shortcut and readme choices, independently of each other. A step that fails is
// passed over without a message, and the wizard still closes.
void DoFinishActions(HWND window) {
    WCHAR desktop[kFolderPathChars];
    // The folder is looked up only when a shortcut is wanted, and desktop is used only after that
    // call has succeeded.
    if (g_OptDesktopShortcut && GetDesktopFolder(desktop, kFolderPathChars)) {
        OwnedWideString game = GetScriptValue("Install/GameExeName");
        OwnedWideString name = GetScriptValue("Install/DesktopShortcutName");
        WCHAR link[kLinkNameChars];
        // A shortcut name too long for the buffer makes no link at all, rather than one under a
        // cut name.
        if (FormatBounded(link, kLinkNameChars, L"%s.lnk", name.Get()))
            CreateShellLink(g_InstallPath, game.Get(), desktop, link, nullptr, g_InstallPath,
                            nullptr);
    }
    if (g_OptReadme) {
        OwnedWideString readme = LocalText(kTextReadmeFileName);
        WCHAR path[kInstallPathChars];
        // A path that had to be cut would open another file.
        if (FormatBounded(path, kInstallPathChars, L"%s\\%s", g_InstallPath, readme.Get()))
            ShellExecuteW(window, L"open", path, nullptr, nullptr, SW_SHOW);
    }
}

INT_PTR CALLBACK FinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            // The defaults are set again each time the page is created, and before the boxes are
            // drawn from them: start the game, no readme, and a desktop shortcut only on systems
            // older than Vista.
            g_OptReadme = false;
            g_OptStartGame = true;
            g_OptDesktopShortcut = !IsVistaOrLater();
            SetFocus(page);
            CheckDlgButton(page, IDC_FINISH_SHORTCUT,
                           g_OptDesktopShortcut ? BST_CHECKED : BST_UNCHECKED);
            CheckExclusiveBoxes(page);
            ShowWindow(GetDlgItem(page, IDC_FINISH_UNUSED), SW_HIDE);
            SetLocalDlgItemText(page, IDC_FINISH_TEXT, kTextInstallEnd);
            SetLocalDlgItemText(page, IDC_FINISH_SHORTCUT, kTextCreateShortcut);
            SetLocalDlgItemText(page, IDC_FINISH_STARTGAME, kTextStartGame);
            WCHAR label[kReadmeLabelChars];
            FormatWithText(label, kReadmeLabelChars, LocalText(kTextReadme).Get(),
                           LocalText(kTextReadmeFileName).Get());
            SetDlgItemTextW(page, IDC_FINISH_README, label);
            HWND picture = GetDlgItem(page, IDC_FINISH_PICTURE);
            LoadPicture(picture, "Setup/InstallEndBitmap");
            PlacePictureFromRight(page, picture, kPictureRightMargin, kPictureTop);
            return TRUE;
        }
        case WM_COMMAND:
            // The whole wParam equals the control id only when the notification code in its high
            // word is 0, which is BN_CLICKED for a button.
            if (wParam == IDC_FINISH_README) {
                g_OptReadme = !g_OptReadme;
                // Switching one choice on switches the other off, but switching it off leaves the
                // other alone. From the defaults, one click on the readme box gives readme only,
                // and a second click leaves both off.
                if (g_OptReadme) g_OptStartGame = false;
                CheckExclusiveBoxes(page);
            } else if (wParam == IDC_FINISH_STARTGAME) {
                g_OptStartGame = !g_OptStartGame;
                if (g_OptStartGame) g_OptReadme = false;
                CheckExclusiveBoxes(page);
            } else if (LOWORD(wParam) == IDC_FINISH_SHORTCUT) {
                g_OptDesktopShortcut = !g_OptDesktopShortcut;
                CheckDlgButton(page, IDC_FINISH_SHORTCUT,
                               g_OptDesktopShortcut ? BST_CHECKED : BST_UNCHECKED);
            }
            return FALSE;
        case WM_FINISHWIZARD:
            // The actions come before EndDialog because they use the page as the owner window for
            // opening the readme. The quit message then ends the thread's message loop.
            DoFinishActions(page);
            EndDialog(page, 0);
            PostQuitMessage(0);
            return TRUE;
        case WM_DESTROY:
        case WM_CLOSE:
            // A page closed in any other way ends without running the finish actions.
            EndDialog(page, 0);
            return TRUE;
    }
    return FALSE;
}

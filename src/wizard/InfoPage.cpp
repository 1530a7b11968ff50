// The install information page. Next on it is the host's business: with
// the easy install it checks the folder and the space and goes straight to
// the copy page.
#include "install/InstallPlan.h"
#include "res/ResourceIds.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

INT_PTR CALLBACK InfoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetLocalDlgItemText(page, IDC_INFO_TEXT1, kTextInstallInfo1);
            SetLocalDlgItemText(page, IDC_INFO_TEXT2, kTextInstallInfo2);
            CheckDlgButton(page, IDC_INFO_EASY, g_EasyInstall ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(page, IDC_INFO_CUSTOM, g_EasyInstall ? BST_UNCHECKED : BST_CHECKED);
            SetLocalDlgItemText(page, IDC_INFO_EASY, kTextEasyInstall);
            SetLocalDlgItemText(page, IDC_INFO_CUSTOM, kTextCustomInstall);
            ShowWindow(GetDlgItem(page, IDC_INFO_EASY), SW_HIDE);
            ShowWindow(GetDlgItem(page, IDC_INFO_CUSTOM), SW_HIDE);
            return TRUE;
        case WM_COMMAND:
            if (wParam == IDC_INFO_CUSTOM) g_EasyInstall = false;
            if (wParam == IDC_INFO_EASY) g_EasyInstall = true;
            return TRUE;
        case WM_DESTROY:
        case WM_CLOSE:
            EndDialog(page, 0);
            return TRUE;
    }
    return FALSE;
}

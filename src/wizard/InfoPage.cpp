// The install information page. Next on it is the host's business: with
// the easy install it checks the space and goes straight to the copy page.
#include "install/InstallPlan.h"
#include "res/ResourceIds.h"
#include "wizard/Wizard.h"

INT_PTR CALLBACK InfoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetLocalDlgItemText(page, IDC_INFO_TEXT1, L"localID_INSTALLINFO1");
            SetLocalDlgItemText(page, IDC_INFO_TEXT2, L"localID_INSTALLINFO2");
            CheckDlgButton(page, IDC_INFO_EASY, g_EasyInstall ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(page, IDC_INFO_CUSTOM, g_EasyInstall ? BST_UNCHECKED : BST_CHECKED);
            SetLocalDlgItemText(page, IDC_INFO_EASY, L"localID_EASYINSTALL");
            SetLocalDlgItemText(page, IDC_INFO_CUSTOM, L"localID_CUSTOMINSTALL");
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

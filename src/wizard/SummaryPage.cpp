// The summary page: install type, folder and the space it takes.
#include "config/InstallPath.h"
#include "install/InstallPlan.h"
#include "install/services/FormatBounded.h"
#include "res/ResourceIds.h"
#include "wizard/Wizard.h"

namespace {
constexpr int kSizeTextChars = 32;
}

INT_PTR CALLBACK SummaryPageProc(HWND page, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            if (GetInstallTypeCount() < 2) {
                ShowWindow(GetDlgItem(page, IDC_SUMMARY_TYPE_LABEL), SW_HIDE);
                ShowWindow(GetDlgItem(page, IDC_SUMMARY_TYPE), SW_HIDE);
            }
            SetLocalDlgItemText(page, IDC_SUMMARY_INFO, L"localID_INSTALL_SUMMARY_INFO");
            SetLocalDlgItemText(page, IDC_SUMMARY_TYPE_LABEL, L"localID_INSTALL_SUMMARY_TYPE");
            SetLocalDlgItemText(page, IDC_SUMMARY_LOCATION_LABEL,
                                L"localID_INSTALL_SUMMARY_LOCATION");
            SetLocalDlgItemText(page, IDC_SUMMARY_SPACE_LABEL,
                                L"localID_INSTALL_SUMMARY_DISKSPACEREQ");
            SetLocalDlgItemText(page, IDC_SUMMARY_PRESSNEXT, L"localID_INSTALL_SUMMARY_PRESSNEXT");
            SetDlgItemTextW(page, IDC_SUMMARY_LOCATION, g_InstallPath);
            if (GetInstallTypeCount() > 0) {
                uint32_t type = GetSelectedInstallType();
                SetDlgItemTextW(page, IDC_SUMMARY_TYPE, GetInstallTypeText(type));
                WCHAR size[kSizeTextChars];
                FormatBounded(size, kSizeTextChars, L"%d Mb", int(GetInstallTypeSizeMB(type)));
                SetDlgItemTextW(page, IDC_SUMMARY_SIZE, size);
            }
            return TRUE;
        }
        case WM_DESTROY:
        case WM_CLOSE:
            EndDialog(page, 0);
            return TRUE;
    }
    return FALSE;
}

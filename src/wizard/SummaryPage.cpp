// The summary page: install type, folder and the space it takes.
#include "config/InstallPath.h"
#include "install/InstallPlan.h"
#include "services/FormatBounded.h"
#include "res/ResourceIds.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

namespace {
// Ample for "%d Mb": the longest int takes 11 characters, so the text needs at most 15 with its
// terminator.
constexpr int kSizeTextChars = 32;
}

// The fields are filled once, at WM_INITDIALOG, from the folder PathPageLeave stored and the
// selected type; a later change shows when the page is created again.
INT_PTR CALLBACK SummaryPageProc(HWND page, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            // A single type leaves nothing to tell apart, so its name is hidden, yet its size
            // still appears below.
            if (GetInstallTypeCount() < 2) {
                ShowWindow(GetDlgItem(page, IDC_SUMMARY_TYPE_LABEL), SW_HIDE);
                ShowWindow(GetDlgItem(page, IDC_SUMMARY_TYPE), SW_HIDE);
            }
            SetLocalDlgItemText(page, IDC_SUMMARY_INFO, kTextSummaryInfo);
            SetLocalDlgItemText(page, IDC_SUMMARY_TYPE_LABEL, kTextSummaryType);
            SetLocalDlgItemText(page, IDC_SUMMARY_LOCATION_LABEL, kTextSummaryLocation);
            SetLocalDlgItemText(page, IDC_SUMMARY_SPACE_LABEL, kTextSummaryDiskSpaceRequired);
            SetLocalDlgItemText(page, IDC_SUMMARY_PRESSNEXT, kTextSummaryPressNext);
            SetDlgItemTextW(page, IDC_SUMMARY_LOCATION, g_InstallPath);
            // This limit is 0, not 2, since one type already has a size to show. With no types,
            // the type and size controls keep their template text.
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

// The path and install type page.
#include "config/InstallPath.h"
#include "config/Languages.h"
#include "config/SetupScript.h"
#include "install/InstallPlan.h"
#include "services/FormatBounded.h"
#include "res/ResourceIds.h"
#include "wizard/Pictures.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

namespace {

// The picture sits this far from the page's right edge, at this height.
constexpr int kPictureRightMargin = 11;
// Pixels at 96 per inch, like the margin above; ScaleToPicture converts them, so at 144 per inch
// the 9 becomes 14 (13.5, rounded by MulDiv).
constexpr int kPictureTop = 9;

}  // namespace

// Only differences within each rectangle are used, so screen position doesn't matter. With a page
// 500 wide, a picture 100 wide and a margin of 11 at 96 per inch, x is 500 - 100 - 11 = 389.
void PlacePictureFromRight(HWND page, HWND picture, int rightMargin, int top) {
    RECT pageRect, pictureRect;
    if (!GetWindowRect(page, &pageRect) || !GetWindowRect(picture, &pictureRect)) return;
    // The margins scale with the picture, so that the page keeps its shape.
    int x = (pageRect.right - pageRect.left) - (pictureRect.right - pictureRect.left) -
            ScaleToPicture(picture, rightMargin);
    SetWindowPos(picture, nullptr, x, ScaleToPicture(picture, top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}

bool PathPageLeave(HWND page, bool forward) {
    // The one place the wizard sets the folder: what is checked is what the
    // installation then uses.
    if (page) GetDlgItemTextW(page, IDC_PATH_FOLDER, g_InstallPath, kInstallPathChars);
    // Going back short-circuits before MayInstallHere, so an unusable folder can't hold the user
    // on this page.
    return !forward || MayInstallHere(g_WizardWnd, FolderTexts::kCustom);
}

// While the page is open the edit control holds the folder; g_InstallPath is read here and written
// in PathPageLeave. The install type differs: each new selection is stored at once.
INT_PTR CALLBACK PathPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            WCHAR folder[kInstallPathChars];
            // The buffer is filled just when g_InstallPath is empty, and the next line tests the
            // same condition, so an unfilled buffer is never shown.
            if (g_InstallPath[0] == 0) GetDefaultInstallFolder(folder);
            SetDlgItemTextW(page, IDC_PATH_FOLDER, g_InstallPath[0] ? g_InstallPath : folder);
            // The flag must be set before the message, which makes the host apply the flags as
            // they stand.
            g_PageTable[g_CurrentPage].flags |= PAGE_NEXT;
            SendMessageW(g_WizardWnd, WM_UPDATEBUTTONS, 0, 0);
            SetLocalDlgItemText(page, IDC_PATH_TEXT, kTextInstallPath);
            SetLocalDlgItemText(page, IDC_PATH_BROWSE, kTextBrowse);
            SetLocalDlgItemText(page, IDC_PATH_TYPE_LABEL, kTextChooseInstallType);
            if (GetInstallTypeCount() < 2) {
                ShowWindow(GetDlgItem(page, IDC_PATH_TYPE_LABEL), SW_HIDE);
                ShowWindow(GetDlgItem(page, IDC_PATH_TYPE_COMBO), SW_HIDE);
            } else {
                HWND combo = GetDlgItem(page, IDC_PATH_TYPE_COMBO);
                // Types are added in index order because the combo position serves as the type
                // index, here and in CBN_SELCHANGE. A sorting combo would break that match.
                for (uint32_t i = 0; i < GetInstallTypeCount(); ++i)
                    SendMessageW(combo, CB_ADDSTRING, 0,
                                 reinterpret_cast<LPARAM>(GetInstallTypeText(i)));
                SendMessageW(combo, CB_SETCURSEL, GetSelectedInstallType(), 0);
            }
            HWND picture = GetDlgItem(page, IDC_PATH_PICTURE);
            // Load before placing: loading resizes the control to the scaled bitmap, and the
            // placement subtracts that width.
            LoadPicture(picture, "Setup/PathBitmap");
            PlacePictureFromRight(page, picture, kPictureRightMargin, kPictureTop);
            return TRUE;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                LRESULT index = SendDlgItemMessageW(page, IDC_PATH_TYPE_COMBO, CB_GETCURSEL, 0, 0);
                if (index != CB_ERR && uint32_t(index) < GetInstallTypeCount())
                    SelectInstallType(uint32_t(index));
            } else if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == IDC_PATH_FOLDER) {
                // Any edit enables Next, even one that empties the field; the folder is judged
                // later, in PathPageLeave.
                g_PageTable[g_CurrentPage].flags |= PAGE_NEXT;
                SendMessageW(g_WizardWnd, WM_UPDATEBUTTONS, 0, 0);
            }
            if (LOWORD(wParam) == IDC_PATH_BROWSE && HIWORD(wParam) == BN_CLICKED) {
                OwnedWideString title = LocalText(kTextBrowseCaption);
                const WCHAR* chosen = BrowseForFolder(page, title.Get());
                if (chosen) {
                    // The two parts are joined without a separator and chosen has no trailing
                    // backslash, so the script value must begin with one: "D:\Games" and "\Demo"
                    // give "D:\Games\Demo".
                    OwnedWideString folder = GetScriptValue("Install/InstallFolder");
                    WCHAR path[kInstallPathChars];
                    // A folder too long to hold is not put in the edit cut.
                    if (FormatBounded(path, kInstallPathChars, L"%s%s", chosen, folder.Get()))
                        SetDlgItemTextW(page, IDC_PATH_FOLDER, path);
                }
            }
            return TRUE;
        case WM_DESTROY:
        case WM_CLOSE:
            EndDialog(page, 0);
            return TRUE;
    }
    return FALSE;
}

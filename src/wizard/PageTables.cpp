// The two page sequences, as data.
#include "res/ResourceIds.h"
#include "wizard/Wizard.h"

namespace {

const WizardPage kSixPages[kSixPageCount] = {
    {nullptr, IDD_LICENSE_PAGE, LicensePageProc, PAGE_CLOSE},
    {nullptr, IDD_INFO_PAGE, InfoPageProc, PAGE_NEXT | PAGE_CLOSE},
    {nullptr, IDD_PATH_PAGE, PathPageProc, PAGE_BACK | PAGE_CLOSE, PathPageLeave},
    {nullptr, IDD_SUMMARY_PAGE, SummaryPageProc, PAGE_BACK | PAGE_NEXT | PAGE_CLOSE},
    {nullptr, IDD_COPY_PAGE, CopyPageProc, PAGE_CLOSE},
    {nullptr, IDD_FINISH_PAGE, FinishPageProc, PAGE_FINISH},
};

const WizardPage kSevenPages[kSevenPageCount] = {
    {nullptr, IDD_LANGUAGE_PAGE, LanguagePageProc, PAGE_NEXT | PAGE_CLOSE},
    {nullptr, IDD_LICENSE_PAGE, LicensePageProc, PAGE_BACK | PAGE_CLOSE},
    {nullptr, IDD_INFO_PAGE, InfoPageProc, PAGE_NEXT | PAGE_CLOSE},
    {nullptr, IDD_PATH_PAGE, PathPageProc, PAGE_BACK | PAGE_CLOSE, PathPageLeave},
    {nullptr, IDD_SUMMARY_PAGE, SummaryPageProc, PAGE_BACK | PAGE_NEXT | PAGE_CLOSE},
    {nullptr, IDD_COPY_PAGE, CopyPageProc, PAGE_CLOSE},
    {nullptr, IDD_FINISH_PAGE, FinishPageProc, PAGE_FINISH},
};

}  // namespace

// The working copies: ShowPage stores window handles in them and the page procedures change their
// flags.
WizardPage g_SixPageTable[kSixPageCount] = {kSixPages[0], kSixPages[1], kSixPages[2],
                                            kSixPages[3], kSixPages[4], kSixPages[5]};
WizardPage g_SevenPageTable[kSevenPageCount] = {kSevenPages[0], kSevenPages[1], kSevenPages[2],
                                                kSevenPages[3], kSevenPages[4], kSevenPages[5],
                                                kSevenPages[6]};

// Copying the masters back drops handles and flags left by an earlier run. With g_CurrentPage at
// -1, the next ShowPage(host, 0) neither returns early nor looks for a page to destroy. No window
// is destroyed here.
void UseSixPageTable() {
    for (int i = 0; i < kSixPageCount; ++i) g_SixPageTable[i] = kSixPages[i];
    g_PageTable = g_SixPageTable;
    g_PageCount = kSixPageCount;
    g_CurrentPage = -1;
}

void UseSevenPageTable() {
    for (int i = 0; i < kSevenPageCount; ++i) g_SevenPageTable[i] = kSevenPages[i];
    g_PageTable = g_SevenPageTable;
    g_PageCount = kSevenPageCount;
    g_CurrentPage = -1;
}

// The language page moves the information page from index 1 to 2. Any table but the seven-page
// one, or none yet, gives 1.
int GetInfoPageIndex() {
    return g_PageTable == g_SevenPageTable ? 2 : 1;
}

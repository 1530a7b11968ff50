// The wizard's pages and the page switch: the two page tables, ShowPage,
// the host texts and the procedures of the seven pages.
#pragma once

#include <windows.h>

#include "config/InstallPath.h"
#include "services/StringEdit.h"
#include "wizardbase/WizardFramework.h"

constexpr int kSixPageCount = 6;
constexpr int kSevenPageCount = 7;

// The two sequences. The setup runs the six-page one; the seven-page one
// starts with the language page. Flags changed at run time stay.
extern WizardPage g_SixPageTable[kSixPageCount];
extern WizardPage g_SevenPageTable[kSevenPageCount];

// Makes one of the tables active (g_PageTable, g_PageCount), with its
// initial flags and no windows, and g_CurrentPage -1.
void UseSixPageTable();
void UseSevenPageTable();

// Index of the install information page in the active table.
int GetInfoPageIndex();

// Switches to the page of index. The page left is first asked through its
// leave callback; a refusal keeps it (g_CurrentPage unchanged).
void ShowPage(HWND host, int index);

// Captions of the main window and the host, and the host's four buttons, in
// the current language.
void RefreshHostTexts();

// The text of key in the current language into a window.
void SetLocalText(HWND window, const wchar_t* key);
void SetLocalDlgItemText(HWND dialog, int id, const wchar_t* key);

INT_PTR CALLBACK LanguagePageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK LicensePageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK InfoPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK PathPageProc(HWND, UINT, WPARAM, LPARAM);
// The path page's leave: hands the folder the user sees on to
// g_InstallPath (also going back, so that a new visit shows it again), and
// going forward asks MayInstallHere.
bool PathPageLeave(HWND page, bool forward);
INT_PTR CALLBACK SummaryPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK CopyPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK FinishPageProc(HWND, UINT, WPARAM, LPARAM);

// --- Licence ---------------------------------------------------------------

constexpr int kLicenseNameChars = 128;

// Looks for "eula_<language>.txt", then "eula.txt", each first in FILESYS
// and then relative to the current directory; an empty file counts as
// absent. True when a non-empty one was found: name, size and where.
bool FindLicenseFile(WCHAR name[kLicenseNameChars], uint32_t* size, bool* fromArchive);

// --- Install folder --------------------------------------------------------

// The Program Files folder followed by Install/InstallFolder, cut to the
// buffer: what the path page offers while no folder is known.
void GetDefaultInstallFolder(WCHAR folder[kInstallPathChars]);
// The shell's folder browser. The chosen folder without a trailing
// backslash, valid until the next call; null when cancelled or when the
// folder has no file-system path.
const WCHAR* BrowseForFolder(HWND owner, const WCHAR* title);

// --- Finish ----------------------------------------------------------------

// The desktop link and the readme, as the finish options ask.
void DoFinishActions(HWND window);

// --- Copy page -------------------------------------------------------------

extern int g_SlideCount;
extern int g_SlideIndex;

// --- Texts -----------------------------------------------------------------

// Moves a page's picture (no resizing) to x = page width - picture width -
// rightMargin, y = top, from the two window rectangles.
void PlacePictureFromRight(HWND page, HWND picture, int rightMargin, int top);

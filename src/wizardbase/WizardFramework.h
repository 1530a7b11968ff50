// What the wizard host, its pages and the install thread share: the page
// table entry, the page flags, the private messages and the wizard's
// windows. The pages change the host's buttons only through their entry's
// flags and WM_UPDATEBUTTONS; the install thread only posts to the copy
// page, which decides what its news means for the buttons.
#pragma once

#include <windows.h>

#include <cstdint>

#include "res/ResourceIds.h"

// Called by the page switch when the page is left, forward or back, with
// the page's window; false keeps the page. A page hands on what the user
// entered here, and may refuse a forward step.
typedef bool (*PageLeaveProc)(HWND page, bool forward);

// One entry of a page table. hwnd keeps the last window of the page; only
// the current entry's window is ever used.
struct WizardPage {
    HWND hwnd;
    uint32_t dialogId;  // RT_DIALOG resource of the page's template
    DLGPROC dialogProc;
    uint32_t flags;                 // PAGE_* below
    PageLeaveProc leave = nullptr;  // null: the page is left without a word
};

// Page flags. The pages change them at run time, on the user-interface
// thread; the changes stay in the table for the rest of the run.
constexpr uint32_t PAGE_BACK = 0x01;      // Back (IDC_HOST_BACK) enabled
constexpr uint32_t PAGE_NEXT = 0x02;      // Next (IDC_HOST_NEXT) enabled
constexpr uint32_t PAGE_FINISH = 0x04;    // Finish (IDC_HOST_FINISH) enabled
constexpr uint32_t PAGE_COMPLETE = 0x08;  // install done: the host ends the wizard
constexpr uint32_t PAGE_CLOSE = 0x20;     // Close (IDC_HOST_CLOSE) enabled

// Private messages, all posted or sent with wParam as given.
constexpr UINT WM_UPDATEBUTTONS = WM_USER + 1;    // to the host: apply the current flags
constexpr UINT WM_INSTALLDONE = WM_USER + 2;      // to the copy page: the install has finished
constexpr UINT WM_INSTALLPROGRESS = WM_USER + 3;  // to the copy page: wParam = 0..5000
constexpr UINT WM_FINISHWIZARD = WM_USER + 4;     // to the current page: Finish was pressed
constexpr UINT WM_FILESCOMMITTED = WM_USER + 5;   // to the copy page: nothing can be put back now

// Button ids of the wizard host.
constexpr int kHostBackButton = IDC_HOST_BACK;
constexpr int kHostNextButton = IDC_HOST_NEXT;
constexpr int kHostCloseButton = IDC_HOST_CLOSE;
constexpr int kHostFinishButton = IDC_HOST_FINISH;

// The wizard's state, written on the user-interface thread only. Null,
// null, 0 and -1 until the setup driver sets them.
extern HWND g_MainWnd;    // full-screen main window, owner of the host and of FatalError's box
extern HWND g_WizardWnd;  // the wizard host dialog
extern WizardPage* g_PageTable;
extern int g_PageCount;
extern int g_CurrentPage;  // -1 until the first page is shown

// Room for the templates of the longest page table.
constexpr int kMaxWizardPages = 7;

extern HINSTANCE g_hInstance;  // module holding the dialog templates; set by the setup driver
// True from the start of the host's WM_INITDIALOG until the start-up checks
// passed; the setup driver shows the host only when it is false.
extern bool g_SetupAborted;
// True only while ShowPage destroys the outgoing page.
extern bool g_PageSwitching;
// One locked RT_DIALOG template per entry of the active table, loaded by the
// host when it starts.
extern const DLGTEMPLATE* g_PageTemplates[kMaxWizardPages];
// The install thread while it runs, else null (the copy page sets and
// clears it).
extern HANDLE g_CopyThread;

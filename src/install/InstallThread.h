// The install thread and the passes it makes over the script's install
// tree: files with progress and cancel, then shortcuts, internet shortcuts,
// Media Center links, the product's registry keys and the file types. And
// the roll-back of a cancelled copy.
#pragma once

#include <windows.h>

#include <cstdint>

namespace vorn {
class XMLTreeNode;
}

// Progress positions run from 0 to this.
constexpr int32_t kProgressSpan = 5000;
// The programs folder the thread checks before it starts.
constexpr int kProgramsFolderChars = MAX_PATH;

// The span of progress positions of the file pass; both start at 0.
extern int32_t g_ProgressBase;
extern int32_t g_ProgressEnd;
// The copy page, the thread's parameter.
extern HWND g_CopyPageWindow;
// Set by the copy page: the thread stops at its next progress report, or
// at the commit, and returns.
extern volatile uint8_t g_CancelCopy;

enum class SectionMode {
    kInstall,
    kRemoveRestricted,  // only the targets this run wrote (the Install element)
    kRemove,            // every target (the Uninstall element)
};

// One pass over node's children for the section named name: each element
// of that name goes to its handler, every other element is a condition
// descended into when it holds. A null node is an empty pass. False when a
// handler or a nested pass failed; the walk still goes on, except after a
// Files pass that the user's cancel stopped (g_TransferStopped), which
// returns at once.
bool ProcessSection(const vorn::XMLTreeNode* node, const char* name, SectionMode mode);

// The thread procedure; the parameter is the copy page's window.
DWORD WINAPI InstallThreadProc(LPVOID copyPageWindow);

// The file pass's progress callback: waits while the quit question is
// open, then publishes the position; false once the user cancelled, so
// that the transfer stops and returns up to the thread procedure.
bool PostInstallProgress(double fraction);
// Publishes the position only, whatever the cancel: the report made where
// the transfer must not stop.
void PostInstallPosition(double fraction);

// The latest position of the file pass (0..5000 within its span), one word
// written whole by the thread at every report. The thread posts
// WM_INSTALLPROGRESS with it only while no earlier one waits in the page's
// queue, and not sooner than kProgressIntervalMs after the page showed
// the last: posted messages are taken before input, so a post per chunk
// would hold the user's clicks behind them until the copy is over.
constexpr DWORD kProgressIntervalMs = 50;
int32_t GetInstallPosition();
// The copy page, each time it has shown a position: the next may be posted.
void OnInstallPositionShown();

// Pausing the thread while the user is asked whether to quit. The thread
// stops at its next progress or position report, or at its commit, where
// it holds no lock (not the allocator's, not the string tables'), and
// waits there until ResumeInstall. Pauses nest: the thread goes on once
// each pause has been resumed. A resume without a pause does nothing.
// PauseInstall and the thread's commit are one interlocked decision: false,
// and no pause, once the thread has committed the files (nothing can be
// undone then, so nothing is asked); the commit waits while a pause is open.
bool PauseInstall();
void ResumeInstall();
// Whether the thread has committed the file pass (from the commit until
// the next start of the thread). The thread posts WM_FILESCOMMITTED to the
// copy page right after the commit; whether a Close may still ask is
// decided here, never by the page's buttons.
bool IsInstallCommitted();

// The roll-back: deletes what this run wrote, puts back every file it
// replaced, removes the script's further files and, when empty, the folder.
// Nothing once the file pass committed: the installation then completed.
// Runs once: on the user-interface thread after the install thread has
// ended (a quit), or on the install thread after a failed file pass (the
// page then never rolls back, as the thread never ends). False when an
// original could not be put back (its box has named where it is).
bool RemoveInstalledFiles();

// A failure of the Files pass (g_TransferFailed), on the install thread,
// whose transfer has closed every file on the way back: the same roll-back
// as a confirmed quit, then the failure's box, which adds that the game is
// as it was when every original is back. The page rolls back only after
// the thread has ended, which it never does (the box ends the process), so
// the roll-back runs once.
[[noreturn]] void EndFailedInstall();

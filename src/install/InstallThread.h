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
// While set, closing the wizard asks first. The thread sets it at its
// start and clears it once every file is in place.
extern volatile uint8_t g_CancelAllowed;
// Set by the copy page: the thread stops at its next progress report.
extern volatile uint8_t g_CancelCopy;

enum class SectionMode {
    kInstall,
    kRemoveRestricted,  // only the targets this run wrote (the Install element)
    kRemove,            // every target (the Uninstall element)
};

// One pass over node's children for the section named name: each element
// of that name goes to its handler, every other element is a condition
// descended into when it holds. A null node is an empty pass. False when a
// handler or a nested pass failed; the walk still goes on.
bool ProcessSection(const vorn::XMLTreeNode* node, const char* name, SectionMode mode);

// The thread procedure; the parameter is the copy page's window.
DWORD WINAPI InstallThreadProc(LPVOID copyPageWindow);

// The file pass's progress callback: posts the position to the copy page,
// or, once the user cancelled, closes the transfer's files and ends the
// thread.
void PostInstallProgress(double fraction);
// Posts the position only, whatever the cancel: the report made where the
// thread must not end.
void PostInstallPosition(double fraction);

// Pausing the thread while the user is asked whether to quit. The thread
// stops at its next progress or position report, where it holds no lock
// (not the allocator's, not the string tables'), and waits there until
// ResumeInstall. Pauses nest: the thread goes on once each pause has been
// resumed. A resume without a pause does nothing.
void PauseInstall();
void ResumeInstall();

// The roll-back, on the user-interface thread after the install thread has
// ended: deletes what this run wrote, puts back every file it replaced,
// removes the script's further files and, when empty, the folder. Nothing
// once the file pass committed: the installation then completed.
void RemoveInstalledFiles();

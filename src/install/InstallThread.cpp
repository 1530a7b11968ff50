// The install thread: the file pass with progress and cancel, then the
// registration steps in their fixed order; and the roll-back.
#include "install/InstallThread.h"

#include <objbase.h>

#include <cwchar>

#include "config/SetupScript.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/Registration.h"
#include "install/Rollback.h"
#include "install/services/FormatBounded.h"
#include "install/services/ShellFunctions.h"
#include "install/services/SpecialFolders.h"
#include "vornXML/XMLTree.h"
#include "wizard/FatalError.h"
#include "wizard/WizardFramework.h"

int32_t g_ProgressBase = 0;
int32_t g_ProgressEnd = 0;
HWND g_CopyPageWindow = nullptr;
volatile uint8_t g_CancelAllowed = 1;
volatile uint8_t g_CancelCopy = 0;

namespace {

const vorn::XMLTreeNode* ScriptSection(const char* name) {
    const vorn::XMLTreeNode* root = GetScriptRoot();
    return root ? root->FindChild(name) : nullptr;
}

// Lets an extraction stop its own output file cleanly before the progress
// report ends the thread.
bool IsCopyCancelled() {
    return g_CancelCopy != 0;
}

// Signalled while the thread may run. Made once, on first use by either
// thread, and kept for the run. Pauses nest: the thread runs again when
// every pause has been resumed.
HANDLE g_RunEvent = nullptr;
LONG g_PauseCount = 0;
// Keeps a pause and a resume from two threads from interleaving between the
// count and the event. The install thread never takes it.
volatile LONG g_PauseGuard = 0;

class PauseGuard {
public:
    PauseGuard() {
        while (InterlockedCompareExchange(&g_PauseGuard, 1, 0) != 0) Sleep(0);
    }
    ~PauseGuard() { InterlockedExchange(&g_PauseGuard, 0); }
    PauseGuard(const PauseGuard&) = delete;
    PauseGuard& operator=(const PauseGuard&) = delete;
};

HANDLE RunEvent() {
    if (!g_RunEvent) {
        HANDLE made = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        if (made && InterlockedCompareExchangePointer(&g_RunEvent, made, nullptr) != nullptr)
            CloseHandle(made);  // the other thread was first
    }
    return g_RunEvent;
}

void WaitWhilePaused() {
    if (HANDLE run = RunEvent()) WaitForSingleObject(run, INFINITE);
}

void CloseTransferHandle(HANDLE* handle) {
    if (*handle != INVALID_HANDLE_VALUE && *handle != nullptr) CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
}

// The user quit: the page waits for this thread's end and then rolls back,
// which needs the targets closed.
[[noreturn]] void EndCancelledInstall() {
    CloseTransferHandle(&g_ReadHandle);
    CloseTransferHandle(&g_WriteHandle);
    ExitThread(0);
}

// Text of the box that names the originals a roll-back could not put back.
constexpr int kRestoreFailureChars = 4096;

// A file that could not be put back is named, with where the user finds
// the original, rather than left as a silent half.
void ReportFailedRestores() {
    WCHAR text[kRestoreFailureChars];
    int used = 0;
    FormatBounded(text, kRestoreFailureChars,
                  L"Setup could not put these files back. Your original files are kept here:\n");
    used = int(wcslen(text));
    for (size_t i = 0; i < GetRollbackTargetCount(); ++i) {
        const WCHAR* backup = GetRollbackBackup(i);
        if (!backup) continue;
        // A list too long for the box is cut; the box still shows.
        if (!FormatBounded(text + used, kRestoreFailureChars - used, L"\n%s", backup)) break;
        used += int(wcslen(text + used));
    }
    MessageBoxW(g_WizardWnd, text, L"Error!", MB_OK | MB_ICONWARNING);
}

}  // namespace

void PauseInstall() {
    HANDLE run = RunEvent();
    if (!run) return;
    PauseGuard guard;
    if (++g_PauseCount == 1) ResetEvent(run);
}

void ResumeInstall() {
    HANDLE run = RunEvent();
    if (!run) return;
    PauseGuard guard;
    if (g_PauseCount > 0 && --g_PauseCount == 0) SetEvent(run);
}

void PostInstallPosition(double fraction) {
    WaitWhilePaused();
    // More bytes than planned (an Archive without a Size) give fractions
    // past 1, which would overflow the conversion; NaN fails both tests.
    if (!(fraction >= 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    int32_t position = g_ProgressBase + int32_t(double(g_ProgressEnd - g_ProgressBase) * fraction);
    PostMessageW(g_CopyPageWindow, WM_INSTALLPROGRESS, WPARAM(position), 0);
}

void PostInstallProgress(double fraction) {
    WaitWhilePaused();
    if (g_CancelCopy) EndCancelledInstall();
    PostInstallPosition(fraction);
}

DWORD WINAPI InstallThreadProc(LPVOID copyPageWindow) {
    g_CopyPageWindow = static_cast<HWND>(copyPageWindow);
    g_CancelAllowed = 1;
    // The links are COM objects; this thread has an apartment of its own.
    HRESULT com = CoInitialize(nullptr);
    LoadShellFunctions();
    g_TransferCancelQuery = IsCopyCancelled;
    g_PositionReport = PostInstallPosition;

    WCHAR programs[kProgramsFolderChars];
    if (!GetProgramsFolder(programs, kProgramsFolderChars))
        FatalError(L"Could not retrieve necessary directory information");

    g_ProgressBase = g_ProgressEnd;
    g_ProgressEnd = g_ProgressBase + kProgressSpan;

    const vorn::XMLTreeNode* install = ScriptSection("Install");
    // Every failure of the file pass ends the setup inside it.
    ProcessSection(install, "Files", SectionMode::kInstall);

    // The wizard can no longer be closed from here on. Only then does the
    // pass commit: a quit confirmed after the last cancel point but before
    // this is taken up below, and rolled back, instead of being followed by
    // a complete installation with nothing said.
    if (g_PageTable && g_CurrentPage >= 0) g_PageTable[g_CurrentPage].flags &= ~PAGE_CLOSE;
    g_CancelAllowed = 0;
    PostMessageW(g_WizardWnd, WM_UPDATEBUTTONS, 0, 0);
    if (g_CancelCopy) EndCancelledInstall();
    CommitRollback();

    OwnedWideString gameExe = GetScriptValue("Install/GameExeName");
    WCHAR gamePath[kRegistrationPathChars];
    if (FormatBounded(gamePath, kRegistrationPathChars, L"%s\\%s", g_InstallPath, gameExe.Get()))
        ReadFileVersion(gamePath);
    if (!ProcessSection(install, "Shortcuts", SectionMode::kInstall))
        FatalError(L"Error creating shortcuts!");
    if (!ProcessSection(install, "InternetShortcuts", SectionMode::kInstall))
        FatalError(L"Error creating URLs!");
    if (IsMediaCenterPresent(nullptr, nullptr) &&
        !ProcessSection(install, "MediaCenter", SectionMode::kInstall))
        FatalError(L"Error creating Media Center links!");
    if (!RegisterProduct()) FatalError(L"Error adding installation-info to the registry!");
    if (!ProcessSection(install, "FileTypes", SectionMode::kInstall))
        FatalError(L"Error registering file extensions!");

    PostMessageW(g_CopyPageWindow, WM_INSTALLDONE, 0, 0);
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

void RemoveInstalledFiles() {
    if (IsRollbackCommitted()) return;
    ProcessSection(ScriptSection("Install"), "Files", SectionMode::kRemoveRestricted);
    // What the script walk cannot name (the files extracted from archives)
    // goes too.
    DeleteRollbackTargets();
    ProcessSection(ScriptSection("Uninstall"), "Files", SectionMode::kRemove);
    // Last, so that no removal can reach a file this run replaced once it
    // is back; until then the backups lie where no pattern matches them.
    if (RestoreRollbackBackups() != 0) ReportFailedRestores();
    // Once only: the restored originals lie at recorded names, which a
    // second call (the page's WM_CLOSE and WM_DESTROY both lead here) would
    // otherwise delete.
    FinishRollback();
    RemoveDirectoryW(g_InstallPath);
}

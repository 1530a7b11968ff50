// The install thread: the file pass with progress and cancel, then the
// registration steps in their fixed order; and the roll-back.
#include "install/InstallThread.h"

#include <objbase.h>

#include <cwchar>

#include "config/Languages.h"
#include "config/ProgramTexts.h"
#include "config/SetupScript.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/Registration.h"
#include "install/Rollback.h"
#include "install/StepUndo.h"
#include "services/FormatBounded.h"
#include "services/ShellFunctions.h"
#include "services/StringEdit.h"
#include "services/SpecialFolders.h"
#include "vornXML/XMLTree.h"
#include "wizardbase/FatalError.h"
#include "wizardbase/WizardFramework.h"

int32_t g_ProgressBase = 0;
int32_t g_ProgressEnd = 0;
HWND g_CopyPageWindow = nullptr;
volatile uint8_t g_CancelCopy = 0;

namespace {

const vorn::XMLTreeNode* ScriptSection(const char* name) {
    const vorn::XMLTreeNode* root = GetScriptRoot();
    return root ? root->FindChild(name) : nullptr;
}

// Lets an extraction stop its own output file cleanly before the progress
// report stops the transfer.
bool IsCopyCancelled() {
    return g_CancelCopy != 0;
}

// The quit decision in one word: the number of open pauses, and a bit set
// once the thread has committed the files. A pause is taken only while
// the bit is clear, and the commit only while no pause is open, each by
// one compare-and-exchange, so a question and the commit can never both
// win.
constexpr LONG kGateCommitted = 0x40000000;
constexpr LONG kGatePauses = kGateCommitted - 1;
volatile LONG g_QuitGate = 0;
// Signalled while no pause is open; waited on by the thread. Made once, on
// first use by either thread, and kept for the run.
HANDLE g_RunEvent = nullptr;
// Keeps a pause and a resume from two threads from interleaving between the
// gate and the event. The install thread never takes it.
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

LONG ReadGate() {
    return InterlockedCompareExchange(&g_QuitGate, 0, 0);
}

// The event follows the gate under the guard; the timeout only bounds a
// wait that began between the two.
constexpr DWORD kPauseRecheckMs = 100;

void WaitWhilePaused() {
    HANDLE run = RunEvent();
    while (ReadGate() & kGatePauses) {
        if (run)
            WaitForSingleObject(run, kPauseRecheckMs);
        else
            Sleep(1);
    }
}

// The commit point: true once the files are committed, false when the
// user said quit. A question open at this moment is answered first.
bool CommitUnlessCancelled() {
    for (;;) {
        WaitWhilePaused();
        if (g_CancelCopy) return false;
        if (InterlockedCompareExchange(&g_QuitGate, kGateCommitted, 0) == 0) return true;
    }
}

// The span-clamped position of the last report, and the hand-over of
// WM_INSTALLPROGRESS: set while one waits in the page's queue.
volatile LONG g_InstallPosition = 0;
volatile LONG g_ProgressPosted = 0;
volatile LONG g_ProgressShownTick = 0;

// Text of the box that names the originals a roll-back could not put back.
constexpr int kRestoreFailureChars = 4096;

// A file that could not be put back is named, with where the user finds
// the original, rather than left as a silent half.
void ReportFailedRestores() {
    WCHAR list[kRestoreFailureChars];
    list[0] = 0;
    int used = 0;
    for (size_t i = 0; i < GetRollbackTargetCount(); ++i) {
        const WCHAR* backup = GetRollbackBackup(i);
        if (!backup) continue;
        // A list too long for the box is cut; the box still shows.
        if (!FormatBounded(list + used, kRestoreFailureChars - used, used ? L"\n%s" : L"%s",
                           backup))
            break;
        used += int(wcslen(list + used));
    }
    WCHAR text[kRestoreFailureChars];
    FormatWithText(text, kRestoreFailureChars, LocalText(kTextInstallRestoreFailed).Get(), list);
    MessageBoxW(g_WizardWnd, text, L"Error!", MB_OK | MB_ICONWARNING);
}

// The user quit: the page waits for this thread's end and then rolls back.
// Nothing is left open: the transfer's holders closed its files on the way
// back here.
DWORD EndCancelledThread(HRESULT com) {
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

// Text of the box after a failed Files pass: what happened, then whether the
// game is as it was.
constexpr int kFailureBoxChars = kTransferFailureChars + 512;

// A step after the commit failed: what it made goes, the files stay.
[[noreturn]] void EndFailedStep(const WCHAR* textKey) {
    UndoStep();
    OwnedWideString text = LocalText(textKey);
    FatalErrorMessage(text.Get());
}

}  // namespace

void EndFailedInstall() {
    // Originals that stayed in their backups have had their own box; the
    // game is then not as it was, and this box does not say it is.
    if (!RemoveInstalledFiles()) FatalErrorMessage(g_TransferFailure);
    WCHAR text[kFailureBoxChars];
    OwnedWideString after = LocalText(kTextInstallRolledBack);
    // A cut text still shows.
    FormatBounded(text, kFailureBoxChars, L"%s\n\n%s", g_TransferFailure, after.Get());
    FatalErrorMessage(text);
}

bool PauseInstall() {
    HANDLE run = RunEvent();
    PauseGuard guard;
    for (;;) {
        LONG gate = ReadGate();
        if (gate & kGateCommitted) return false;
        if (InterlockedCompareExchange(&g_QuitGate, gate + 1, gate) != gate) continue;
        if ((gate & kGatePauses) == 0 && run) ResetEvent(run);
        return true;
    }
}

void ResumeInstall() {
    HANDLE run = RunEvent();
    PauseGuard guard;
    for (;;) {
        LONG gate = ReadGate();
        if ((gate & kGatePauses) == 0) return;
        if (InterlockedCompareExchange(&g_QuitGate, gate - 1, gate) != gate) continue;
        if (((gate - 1) & kGatePauses) == 0 && run) SetEvent(run);
        return;
    }
}

bool IsInstallCommitted() {
    return (ReadGate() & kGateCommitted) != 0;
}

int32_t GetInstallPosition() {
    return int32_t(InterlockedCompareExchange(&g_InstallPosition, 0, 0));
}

void OnInstallPositionShown() {
    InterlockedExchange(&g_ProgressShownTick, LONG(GetTickCount()));
    InterlockedExchange(&g_ProgressPosted, 0);
}

void PostInstallPosition(double fraction) {
    WaitWhilePaused();
    // More bytes than planned (an Archive without a Size) give fractions
    // past 1, which would overflow the conversion; NaN fails both tests.
    if (!(fraction >= 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    int32_t position = g_ProgressBase + int32_t(double(g_ProgressEnd - g_ProgressBase) * fraction);
    InterlockedExchange(&g_InstallPosition, LONG(position));
    if (GetTickCount() - DWORD(g_ProgressShownTick) < kProgressIntervalMs) return;
    if (InterlockedCompareExchange(&g_ProgressPosted, 1, 0) != 0) return;
    PostMessageW(g_CopyPageWindow, WM_INSTALLPROGRESS, WPARAM(position), 0);
}

bool PostInstallProgress(double fraction) {
    WaitWhilePaused();
    if (g_CancelCopy) return false;
    PostInstallPosition(fraction);
    return true;
}

DWORD WINAPI InstallThreadProc(LPVOID copyPageWindow) {
    g_CopyPageWindow = static_cast<HWND>(copyPageWindow);
    // Nothing is touched before the payload is known to be sound; the
    // folder check before the copy page has normally waited already.
    RefuseDamagedPayload();
    // A new run may be cancelled again; a pause taken before it started
    // (the question already open) stays.
    InterlockedAnd(&g_QuitGate, kGatePauses);
    InterlockedExchange(&g_InstallPosition, 0);
    InterlockedExchange(&g_ProgressPosted, 0);
    InterlockedExchange(&g_ProgressShownTick, LONG(GetTickCount() - kProgressIntervalMs));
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
    // A cancel and a failure of the file pass both come back here, with
    // every file the pass held closed.
    g_TransferStopped = false;
    g_TransferFailed = false;
    // The journal and the run's backups go to the installation folder.
    SetRollbackHome(g_InstallPath);
    ProcessSection(install, "Files", SectionMode::kInstall);
    if (g_TransferStopped && g_TransferFailed) EndFailedInstall();
    if (g_TransferStopped) return EndCancelledThread(com);

    // The commit is decided in one step with the quit question: a quit
    // confirmed after the last report, or a question open now, is honoured
    // and rolled back rather than followed by a complete installation.
    // Only then is the page told, so that a Close still on meanwhile meets
    // the committed gate and asks nothing.
    if (!CommitUnlessCancelled()) return EndCancelledThread(com);
    PostMessageW(g_CopyPageWindow, WM_FILESCOMMITTED, 0, 0);
    CommitRollback();

    OwnedWideString gameExe = GetScriptValue("Install/GameExeName");
    WCHAR gamePath[kRegistrationPathChars];
    if (FormatBounded(gamePath, kRegistrationPathChars, L"%s\\%s", g_InstallPath, gameExe.Get()))
        ReadFileVersion(gamePath);
    // Two steps after the commit, each taken back whole when it fails: the
    // files stay, and the box says which step did not complete.
    BeginStepUndo();
    const bool linked = ProcessSection(install, "Shortcuts", SectionMode::kInstall) &&
                        ProcessSection(install, "InternetShortcuts", SectionMode::kInstall) &&
                        (!IsMediaCenterPresent(nullptr, nullptr) ||
                         ProcessSection(install, "MediaCenter", SectionMode::kInstall));
    if (!linked) EndFailedStep(kTextInstallShortcutsFailed);
    EndStepUndo();
    BeginStepUndo();
    if (!RegisterProduct() || !ProcessSection(install, "FileTypes", SectionMode::kInstall))
        EndFailedStep(kTextInstallRegistrationFailed);
    EndStepUndo();

    PostMessageW(g_CopyPageWindow, WM_INSTALLDONE, 0, 0);
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

bool RemoveInstalledFiles() {
    if (IsRollbackCommitted()) return true;
    ProcessSection(ScriptSection("Install"), "Files", SectionMode::kRemoveRestricted);
    // What the script walk cannot name (the files extracted from archives)
    // goes too.
    DeleteRollbackTargets();
    ProcessSection(ScriptSection("Uninstall"), "Files", SectionMode::kRemove);
    // Last, so that no removal can reach a file this run replaced once it
    // is back; until then the backups lie where no pattern matches them.
    bool restored = RestoreRollbackBackups() == 0;
    if (!restored) ReportFailedRestores();
    // Once only: the restored originals lie at recorded names, which a
    // second call (the page's WM_CLOSE and WM_DESTROY both lead here) would
    // otherwise delete.
    FinishRollback();
    RemoveDirectoryW(g_InstallPath);
    return restored;
}

#include "core/InterruptedRun.h"

#include <cwchar>

#include "config/InstallPath.h"
#include "config/Languages.h"
#include "config/ProgramTexts.h"
#include "config/SetupScript.h"
#include "core/StartupChecks.h"
#include "install/InstallPlan.h"
#include "install/Journal.h"
#include "services/FormatBounded.h"
#include "services/StringEdit.h"
#include "services/Win32Handles.h"
#include "wizard/Wizard.h"
#include "wizardbase/WizardFramework.h"

namespace {

constexpr int kBoxTextChars = 2048;

// The folder the product's key names, or empty.
void ReadRegisteredFolder(WCHAR (&folder)[kInstallPathChars]) {
    folder[0] = 0;
    WCHAR path[kProductKeyChars];
    if (!FormatProductKeyPath(path, kProductKeyChars)) return;
    win::RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS) return;
    key.QueryString(L"InstallPath", folder, kInstallPathChars);
}

// Whether folder holds a journal, or the temporary file of one.
bool HasJournal(const WCHAR* folder) {
    const WCHAR* const names[] = {kJournalName, kJournalTempName};
    for (const WCHAR* name : names) {
        WCHAR path[kInstallPathChars + 64];
        if (FormatBounded(path, kInstallPathChars + 64, L"%s\\%s", folder, name) &&
            GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
            return true;
    }
    return false;
}

// One folder's journal; false when its originals could not all be put back.
bool RecoverFolder(const WCHAR* folder) {
    if (!folder[0] || !HasJournal(folder)) return true;
    // A damaged setup changes nothing, not even to put a cut-off run right.
    RefuseDamagedPayload();
    WCHAR kept[kInstallPathChars + 64];
    RecoveryResult result = RecoverFromJournal(folder, kept, sizeof kept / sizeof kept[0]);
    if (result == RecoveryResult::kNone || result == RecoveryResult::kCleaned) return true;
    WCHAR text[kBoxTextChars];
    if (result == RecoveryResult::kRestored) {
        FormatWithText(text, kBoxTextChars, LocalText(kTextInstallRestored).Get(), folder);
        MessageBoxW(g_MainWnd, text, LocalText(kTextInstallNameSetup).Get(),
                    MB_OK | MB_ICONINFORMATION);
        return true;
    }
    FormatWithText(text, kBoxTextChars, LocalText(kTextInstallRestoreFailed).Get(), kept);
    MessageBoxW(g_MainWnd, text, LocalText(kTextInstallNameSetup).Get(), MB_OK | MB_ICONWARNING);
    return false;
}

}  // namespace

bool RecoverInterruptedRun() {
    WCHAR registered[kInstallPathChars], standard[kInstallPathChars];
    ReadRegisteredFolder(registered);
    GetDefaultInstallFolder(standard);
    if (!RecoverFolder(registered)) return false;
    // The same folder is looked at once; the file system ignores letter case.
    WCHAR a[kInstallPathChars], b[kInstallPathChars];
    wcscpy(a, registered);
    wcscpy(b, standard);
    CharUpperBuffW(a, DWORD(wcslen(a)));
    CharUpperBuffW(b, DWORD(wcslen(b)));
    if (standard[0] && wcscmp(a, b) != 0) return RecoverFolder(standard);
    return true;
}

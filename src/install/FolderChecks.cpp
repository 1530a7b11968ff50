// The checks made before the copy starts, in one place: the install
// folder's name, the free space on its volume, and the folder itself
// (created when missing, then proved writable).
#include <cstdio>
#include <cwchar>

#include "config/Archives.h"
#include "config/Languages.h"
#include "config/ProgramTexts.h"
#include "install/InstallPlan.h"
#include "services/FolderTree.h"
#include "services/FormatBounded.h"
#include "services/StringEdit.h"
#include "wizardbase/FatalError.h"
#include "wizardbase/WizardFramework.h"

namespace {

constexpr int kMessageChars = 2048;
constexpr int kDiskPathChars = 513;  // 512 characters of the path are looked at
constexpr int kTestFileBytes = 1024;
constexpr int kDamageTextChars = 1024;

// The current directory is put back on every way out of the folder check,
// also where nothing changed it.
class CurrentDirectoryKeeper {
public:
    CurrentDirectoryKeeper() {
        DWORD n = GetCurrentDirectoryW(MAX_PATH, saved_);
        valid_ = n > 0 && n < MAX_PATH;
    }
    ~CurrentDirectoryKeeper() {
        if (valid_) SetCurrentDirectoryW(saved_);
    }
    CurrentDirectoryKeeper(const CurrentDirectoryKeeper&) = delete;
    CurrentDirectoryKeeper& operator=(const CurrentDirectoryKeeper&) = delete;

private:
    WCHAR saved_[MAX_PATH];
    bool valid_;
};

void ShowInvalidFolder(HWND owner, FolderTexts texts) {
    WCHAR message[kMessageChars];
    if (texts == FolderTexts::kEasy) {
        OwnedWideString text = LocalText(kTextEasyInstallInvalidFolder);
        FormatWithText(message, kMessageChars, text.Get(), g_InstallPath);
    } else {
        OwnedWideString text = LocalText(kTextInvalidFolder);
        FormatBounded(message, kMessageChars, L"\"%s\" %s", g_InstallPath, text.Get());
    }
    OwnedWideString caption = LocalText(kTextUninstallError);
    MessageBoxW(owner, message, caption.Get(), MB_OK | MB_ICONERROR);
}

// Writes and deletes the test file; true when all of it reached the disc.
bool WriteTestFile() {
    WCHAR path[kInstallPathChars + 16];
    FormatBounded(path, kInstallPathChars + 16, L"%s\\test.tmp", g_InstallPath);
    FILE* file = _wfopen(path, L"wb");
    if (!file) return false;
    char bytes[kTestFileBytes] = {};
    size_t written = fwrite(bytes, 1, sizeof bytes, file);
    // The bytes may sit in the stream's buffer until it is flushed, so a
    // full disc shows only there; the flush is checked by itself because
    // some run-times drop its error in fclose.
    bool flushed = fflush(file) == 0 && !ferror(file);
    bool closed = fclose(file) == 0;
    DeleteFileW(path);
    return written == sizeof bytes && flushed && closed;
}

bool HasUsableLength() {
    size_t n = wcslen(g_InstallPath);
    return n >= kInstallPathMinLength && n <= kInstallPathMaxLength;
}

}  // namespace

bool ValidateInstallFolder(HWND owner, FolderTexts texts) {
    CurrentDirectoryKeeper keeper;
    if (!HasUsableLength()) {
        ShowInvalidFolder(owner, texts);
        return false;
    }
    size_t n = wcslen(g_InstallPath);
    if (g_InstallPath[n - 1] == L'\\' || g_InstallPath[n - 1] == L'/') g_InstallPath[n - 1] = 0;

    // An existing folder is taken as it is, writable or not.
    if (SetCurrentDirectoryW(g_InstallPath)) return true;

    if (texts == FolderTexts::kCustom) {
        OwnedWideString intro = LocalText(kTextFolderSpec);
        OwnedWideString question = LocalText(kTextCreateFolder);
        OwnedWideString caption = LocalText(kTextConfirmFolderCaption);
        WCHAR message[kMessageChars];
        FormatBounded(message, kMessageChars, L"%s\n\n%s\n\n%s", intro.Get(), g_InstallPath,
                      question.Get());
        if (MessageBoxW(owner, message, caption.Get(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }

    DWORD error = CreateDirectoryTree(g_InstallPath);
    if (error == ERROR_ACCESS_DENIED) {
        OwnedWideString text = LocalText(texts == FolderTexts::kEasy ? kTextEasyInstallAccessDenied
                                                                     : kTextAccessDenied);
        OwnedWideString caption = LocalText(kTextUninstallError);
        MessageBoxW(owner, text.Get(), caption.Get(), MB_OK | MB_ICONERROR);
        return false;
    }
    // Other creation errors show as a failed write test.
    if (WriteTestFile()) return true;
    ShowInvalidFolder(owner, texts);
    return false;
}

bool HasEnoughDiskSpace(const WCHAR* path) {
    if (!path) return false;
    WCHAR folder[kDiskPathChars];
    size_t n = wcsnlen(path, kDiskPathChars - 1);
    wmemcpy(folder, path, n);
    folder[n] = 0;
    if (n < 3) return false;
    if (folder[1] != L':' && folder[2] != L'\\') return false;
    WCHAR drive = folder[0];
    if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z'))) return false;

    // The deepest folder of the path that exists: a volume mounted inside
    // the drive (a mount point) has its own free space, which the drive's
    // root does not show.
    for (;;) {
        DWORD attributes = GetFileAttributesW(folder);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
        WCHAR* slash = wcsrchr(folder, L'\\');
        if (!slash || slash - folder < 3) {
            folder[2] = L'\\';  // the drive's root
            folder[3] = 0;
            break;
        }
        *slash = 0;
    }
    // The call wants a folder with its backslash.
    n = wcslen(folder);
    if (folder[n - 1] != L'\\') {
        if (n + 1 >= size_t(kDiskPathChars)) return false;
        folder[n] = L'\\';
        folder[n + 1] = 0;
    }

    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(folder, &available, nullptr, nullptr)) return false;
    uint64_t freeMiB = available.QuadPart >> 20;
    uint32_t needed = 0;
    if (g_InstallTypes && g_SelectedInstallType < g_InstallTypeCount)
        needed = g_InstallTypes[g_SelectedInstallType].sizeMB;
    return freeMiB > needed;
}

namespace {

// The folder the last not-enough-space box named; empty when none.
WCHAR g_SpaceRefusedFolder[kDiskPathChars] = {};

void ReportNotEnoughDiskSpace(HWND owner, const WCHAR* folder, const wchar_t* key) {
    // A second box for the same folder says nothing new: held Enter or
    // repeated clicks would stack them for as long as the page stays.
    if (wcsncmp(g_SpaceRefusedFolder, folder, kDiskPathChars - 1) == 0) {
        MessageBeep(MB_ICONINFORMATION);
        return;
    }
    size_t n = wcsnlen(folder, kDiskPathChars - 1);
    wmemcpy(g_SpaceRefusedFolder, folder, n);
    g_SpaceRefusedFolder[n] = 0;
    OwnedWideString caption = LocalText(kTextNotEnoughDiskSpaceCaption);
    OwnedWideString text = LocalText(key);
    MessageBoxW(owner, text.Get(), caption.Get(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void ForgetNotEnoughDiskSpace() {
    g_SpaceRefusedFolder[0] = 0;
}

void RefuseDamagedPayload() {
    ArchiveDamage damage;
    // On the wizard's own thread the wait shows: the wizard takes no input
    // until the verdict is in, as under a box.
    const bool shown = g_WizardWnd && IsArchiveCheckRunning() &&
                       GetWindowThreadProcessId(g_WizardWnd, nullptr) == GetCurrentThreadId() &&
                       IsWindowEnabled(g_WizardWnd);
    if (shown) EnableWindow(g_WizardWnd, FALSE);
    const bool sound = WaitForArchiveCheck(&damage);
    if (shown && sound) EnableWindow(g_WizardWnd, TRUE);
    if (sound) return;
    // Only a check ended unfinished names nothing, at the setup's end.
    if (!damage.found) ExitProcess(UINT(-1));
    WCHAR text[kDamageTextChars];
    DescribeArchiveDamage(damage, text, kDamageTextChars);
    FatalErrorMessageWithExitCode(text, UINT(-1));
}

bool MayInstallHere(HWND owner, FolderTexts texts) {
    // First: the folder may be made below.
    RefuseDamagedPayload();
    // A text that cannot name a folder is refused before any space test.
    // The folder is made only once the space is known to suffice, so that
    // a refusal for space leaves nothing behind and asks nothing first.
    if (!HasUsableLength()) {
        ShowInvalidFolder(owner, texts);
        return false;
    }
    if (!HasEnoughDiskSpace(g_InstallPath)) {
        ReportNotEnoughDiskSpace(owner, g_InstallPath,
                                 texts == FolderTexts::kEasy
                                     ? kTextEasyInstallNotEnoughDiskSpaceMessage
                                     : kTextNotEnoughDiskSpaceMessage);
        return false;
    }
    ForgetNotEnoughDiskSpace();
    if (!ValidateInstallFolder(owner, texts)) return false;
    g_OptReadme = false;
    g_OptDesktopShortcut = false;
    g_OptStartGame = false;
    return true;
}

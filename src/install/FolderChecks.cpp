// The checks made before the copy starts: the install folder (created when
// missing, then proved writable) and the free space on its drive.
#include <cstdio>
#include <cwchar>

#include "config/Languages.h"
#include "config/ProgramTexts.h"
#include "install/InstallPlan.h"
#include "install/services/FolderTree.h"
#include "install/services/FormatBounded.h"
#include "install/services/StringEdit.h"

namespace {

constexpr int kMessageChars = 2048;
constexpr int kDiskPathChars = 513;  // 512 characters of the path are looked at
constexpr int kTestFileBytes = 1024;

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

void ShowInvalidFolder(HWND owner) {
    WCHAR message[kMessageChars];
    if (g_EasyInstall) {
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

}  // namespace

bool ValidateInstallFolder(HWND owner) {
    CurrentDirectoryKeeper keeper;
    size_t n = wcslen(g_InstallPath);
    if (n < kInstallPathMinLength || n > kInstallPathMaxLength) {
        ShowInvalidFolder(owner);
        return false;
    }
    if (g_InstallPath[n - 1] == L'\\' || g_InstallPath[n - 1] == L'/') g_InstallPath[n - 1] = 0;

    // An existing folder is taken as it is, writable or not.
    if (SetCurrentDirectoryW(g_InstallPath)) return true;

    if (!g_EasyInstall) {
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
        OwnedWideString text =
            LocalText(g_EasyInstall ? kTextEasyInstallAccessDenied : kTextAccessDenied);
        OwnedWideString caption = LocalText(kTextUninstallError);
        MessageBoxW(owner, text.Get(), caption.Get(), MB_OK | MB_ICONERROR);
        return false;
    }
    // Other creation errors show as a failed write test.
    if (WriteTestFile()) return true;
    ShowInvalidFolder(owner);
    return false;
}

bool HasEnoughDiskSpace(const WCHAR* path) {
    if (!path) return false;
    WCHAR root[kDiskPathChars];
    size_t n = wcsnlen(path, kDiskPathChars - 1);
    wmemcpy(root, path, n);
    root[n] = 0;
    if (n < 3) return false;
    if (root[1] != L':' && root[2] != L'\\') return false;
    WCHAR drive = root[0];
    if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z'))) return false;
    root[3] = 0;

    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return false;
    uint64_t freeMiB =
        (uint64_t(sectorsPerCluster) * uint64_t(bytesPerSector) * uint64_t(freeClusters)) >> 20;
    uint32_t needed = 0;
    if (g_InstallTypes && g_SelectedInstallType < g_InstallTypeCount)
        needed = g_InstallTypes[g_SelectedInstallType].sizeMB;
    return freeMiB > needed;
}

bool CheckDiskSpace(HWND owner) {
    if (!HasEnoughDiskSpace(g_InstallPath)) {
        OwnedWideString caption = LocalText(kTextNotEnoughDiskSpaceCaption);
        OwnedWideString text = LocalText(g_EasyInstall ? kTextEasyInstallNotEnoughDiskSpaceMessage
                                                       : kTextNotEnoughDiskSpaceMessage);
        MessageBoxW(owner, text.Get(), caption.Get(), MB_ICONINFORMATION);
        return false;
    }
    if (!ValidateInstallFolder(owner)) return false;
    g_OptReadme = false;
    g_OptDesktopShortcut = false;
    g_OptStartGame = false;
    return true;
}

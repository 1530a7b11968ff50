#include <windows.h>

#include <cwchar>

#include "services/ShellFunctions.h"
#include "services/SpecialFolders.h"
#include "services/Win32Handles.h"

namespace {

const WCHAR kShellFoldersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const WCHAR kCurrentVersionKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";
const WCHAR kDefaultProgramFiles[] = L"C:\\Program Files";

// SHGetPathFromIDList writes at most MAX_PATH bytes.
constexpr int kShellPathBytes = MAX_PATH;

// The string value name of root\\subkey into capacity characters.
bool QueryFolderValue(HKEY root, const WCHAR* subkey, const WCHAR* name, WCHAR* buffer,
                      int capacity) {
    win::RegKey key;
    return capacity > 0 && key.Open(root, subkey, KEY_QUERY_VALUE) == ERROR_SUCCESS &&
           key.QueryString(name, buffer, DWORD(capacity)) == ERROR_SUCCESS;
}

}  // namespace

bool ShellPathToWide(const char* path, WCHAR* buffer, int capacity) {
    if (capacity <= 0) return false;
    buffer[0] = 0;
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, buffer, capacity);
    if (n <= 0) {
        buffer[0] = 0;
        return false;
    }
    // The backslash is removed after the conversion: in a double-byte code
    // page the last byte of the 8-bit path may be the second half of a
    // character that only looks like a backslash.
    size_t len = wcslen(buffer);
    if (len > 0 && buffer[len - 1] == L'\\') buffer[len - 1] = 0;
    return true;
}

bool GetSpecialFolderPath(int csidl, WCHAR* buffer) {
    if (!LoadShellFunctions()) return false;
    const ShellFunctions& sf = g_ShellFunctions;

    void* pidl = nullptr;
    if (sf.getFolderLocation(nullptr, csidl, nullptr, 0, &pidl) != S_OK) return false;

    bool ok = false;
    char path[kShellPathBytes] = {};
    if (sf.getPathFromIDList(pidl, path)) {
        path[kShellPathBytes - 1] = 0;
        ok = ShellPathToWide(path, buffer, kFolderPathChars);
    }

    // The item list belongs to the shell's allocator, whatever the outcome.
    win::ComPtr<IMalloc> shellMalloc;
    if (SUCCEEDED(sf.getMalloc(shellMalloc.Receive())) && shellMalloc) shellMalloc->Free(pidl);
    return ok;
}

bool GetShellFolderFromRegistry(const WCHAR* allUsersName, const WCHAR* perUserName, WCHAR* buffer,
                                int capacity) {
    if (allUsersName &&
        QueryFolderValue(HKEY_LOCAL_MACHINE, kShellFoldersKey, allUsersName, buffer, capacity))
        return true;
    if (perUserName &&
        QueryFolderValue(HKEY_CURRENT_USER, kShellFoldersKey, perUserName, buffer, capacity))
        return true;
    return false;
}

// The shell's folder always fills kFolderPathChars; callers with a smaller
// buffer get it through a copy that must fit.
static bool SpecialFolderInto(int csidl, WCHAR* buffer, int capacity) {
    if (capacity >= kFolderPathChars) return GetSpecialFolderPath(csidl, buffer);
    WCHAR path[kFolderPathChars];
    if (!GetSpecialFolderPath(csidl, path)) return false;
    size_t len = wcslen(path);
    if (len >= size_t(capacity)) return false;
    wmemcpy(buffer, path, len + 1);
    return true;
}

bool GetProgramsFolder(WCHAR* buffer, int capacity) {
    return SpecialFolderInto(kCsidlCommonPrograms, buffer, capacity) ||
           SpecialFolderInto(kCsidlPrograms, buffer, capacity) ||
           GetShellFolderFromRegistry(L"Common Programs", L"Programs", buffer, capacity);
}

bool GetDesktopFolder(WCHAR* buffer, int capacity) {
    return SpecialFolderInto(kCsidlCommonDesktopDirectory, buffer, capacity) ||
           SpecialFolderInto(kCsidlDesktopDirectory, buffer, capacity) ||
           GetShellFolderFromRegistry(L"Common Desktop", L"Desktop", buffer, capacity);
}

bool GetProgramFilesFolder(WCHAR* buffer) {
    if (GetSpecialFolderPath(kCsidlProgramFiles, buffer)) return true;
    if (QueryFolderValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"ProgramFilesDir", buffer,
                         kFolderPathChars))
        return true;
    wmemcpy(buffer, kDefaultProgramFiles, wcslen(kDefaultProgramFiles) + 1);
    return true;
}

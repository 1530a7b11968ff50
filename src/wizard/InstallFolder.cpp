// The default install folder and the shell's folder browser.
#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "config/InstallPath.h"
#include "config/SetupScript.h"
#include "services/FormatBounded.h"
#include "services/SpecialFolders.h"
#include "wizard/Wizard.h"

void GetDefaultInstallFolder(WCHAR folder[kInstallPathChars]) {
    // The Program Files folder fits MAX_PATH; the script's folder is cut to
    // what is left of the buffer.
    WCHAR base[kFolderPathChars] = {};
    GetProgramFilesFolder(base);
    OwnedWideString below = GetScriptValue("Install/InstallFolder");
    FormatBounded(folder, kInstallPathChars, L"%s%s", base, below.Get());
}

const WCHAR* BrowseForFolder(HWND owner, const WCHAR* title) {
    static WCHAR s_Path[MAX_PATH];
    WCHAR display[MAX_PATH] = {};
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = title;
    LPITEMIDLIST items = SHBrowseForFolderW(&info);
    if (!items) return nullptr;
    s_Path[0] = 0;
    BOOL hasPath = SHGetPathFromIDListW(items, s_Path);
    CoTaskMemFree(items);
    // A folder of the shell's own (My Computer, Network...) has no path to
    // install into: the same as a cancel.
    if (!hasPath || s_Path[0] == 0) return nullptr;
    size_t length = wcslen(s_Path);
    if (s_Path[length - 1] == L'\\') s_Path[length - 1] = 0;  // a drive root, D:\ for one
    return s_Path;
}

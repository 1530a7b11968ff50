// The Files pass in remove mode: the File targets and the Remove patterns
// of one Files element.
#include "install/Removal.h"

#include <cwchar>

#include "config/ScriptReaders.h"
#include "config/Variables.h"
#include "install/FileTarget.h"
#include "install/Rollback.h"
#include "services/FolderTree.h"
#include "services/FormatBounded.h"
#include "services/NoFollow.h"
#include "services/Win32Handles.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"

namespace {

bool CopyFits(WCHAR* out, int capacity, const WCHAR* text) {
    return FormatBounded(out, capacity, L"%s", text);
}

// Whether folder lies strictly inside base once both are full paths ("."
// and ".." resolved, so that "C:\Game\..\Other" is not inside "C:\Game"):
// base is a prefix (without regard to case) that ends at a backslash.
bool IsBelowFolder(const WCHAR* folder, const WCHAR* base) {
    WCHAR fullFolder[kRemovePathChars];
    WCHAR fullBase[kRemovePathChars];
    DWORD f = GetFullPathNameW(folder, kRemovePathChars, fullFolder, nullptr);
    DWORD b = GetFullPathNameW(base, kRemovePathChars, fullBase, nullptr);
    if (f == 0 || f >= DWORD(kRemovePathChars) || b == 0 || b >= DWORD(kRemovePathChars))
        return false;
    size_t n = b;
    while (n > 0 && fullBase[n - 1] == L'\\') --n;
    if (n == 0 || f <= n || _wcsnicmp(fullFolder, fullBase, n) != 0) return false;
    return fullFolder[n] == L'\\' && fullFolder[n + 1] != 0;
}

void RemoveFileEntry(const vorn::XMLTreeNode* entry, const WCHAR* installFolder, bool restricted) {
    // A target too long to resolve was never copied to: nothing to remove.
    FileTarget target;
    if (!ResolveFileTarget(entry, installFolder, &target)) return;
    if (restricted && !IsRollbackTarget(target.path)) return;
    DeleteFileWithRetries(target.folder, target.name);
    // Only a folder below the installation folder goes, and only when empty.
    if (IsBelowFolder(target.folder, installFolder)) RemoveDirectoryW(target.folder);
}

void RemovePatternEntry(const vorn::XMLTreeNode* entry, const WCHAR* installFolder) {
    OwnedWideString target, targetPath;
    ReadWideText(entry, "Target", &target);
    WCHAR folder[kRemoveFolderChars] = {};
    WCHAR pattern[kRemoveFolderChars] = {};
    const WCHAR* text = target.Get();
    if (const WCHAR* slash = wcsrchr(text, L'\\')) {
        if (!CopyFits(pattern, kRemoveFolderChars, slash + 1)) return;
        size_t n = size_t(slash - text);
        if (n >= size_t(kRemoveFolderChars)) return;
        wmemcpy(folder, text, n);
        folder[n] = 0;
    } else {
        if (!CopyFits(pattern, kRemoveFolderChars, text)) return;
        ReadWideText(entry, "TargetPath", &targetPath);
        if (!CopyFits(folder, kRemoveFolderChars, targetPath.Get())) return;
    }
    if (folder[0]) {
        ExpandVariables(folder, kRemoveFolderChars);
    } else {
        if (!CopyFits(folder, kRemoveFolderChars, installFolder)) return;
        size_t n = wcslen(folder);
        while (n > 0 && folder[n - 1] == L'\\') folder[--n] = 0;
    }

    WCHAR search[kRemovePathChars];
    if (!FormatBounded(search, kRemovePathChars, L"%s\\%s", folder, pattern)) return;
    win::FindHandle find;
    WIN32_FIND_DATAW data;
    for (bool found = find.FindFirst(search, &data); found; found = find.FindNext(&data)) {
        // Folders are never deleted here; trying would only cost retries
        // and clear their attributes.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        DeleteFileWithRetries(folder, data.cFileName);
    }
    find.Close();
    if (ReadNumber(entry, "RemoveFolder", 0) != 0) RemoveDirectoryW(folder);
}

}  // namespace

bool RemoveFiles(const vorn::XMLTreeNode* files, const WCHAR* installFolder, bool restricted) {
    if (!files) return true;
    for (uint32_t i = 0; i < files->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = files->GetChild(i);
        if (vorn::EqualsAsciiNoCase(entry->GetName(), "File"))
            RemoveFileEntry(entry, installFolder, restricted);
    }
    for (uint32_t i = 0; i < files->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = files->GetChild(i);
        if (vorn::EqualsAsciiNoCase(entry->GetName(), "Remove"))
            RemovePatternEntry(entry, installFolder);
    }
    return true;
}

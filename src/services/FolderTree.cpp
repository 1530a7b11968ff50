#include <windows.h>

#include <cwchar>

#include "services/FolderTree.h"
#include "services/NoFollow.h"
#include "services/Win32Handles.h"

DWORD CreateDirectoryTree(const WCHAR* path) {
    // A path cut to fit the work buffer would name another folder, so one
    // that is too long is refused instead.
    size_t pathLen = wcslen(path);
    if (pathLen >= size_t(kDirectoryTreeChars)) return ERROR_FILENAME_EXCED_RANGE;

    // The prefix is never longer than the path plus one backslash per
    // component, which the check above keeps within the buffer.
    WCHAR prefix[kDirectoryTreeChars + 1];
    size_t prefixLen = 0;
    bool haveDrive = false;

    const WCHAR* p = path;
    while (*p) {
        if (*p == L'\\') {  // doubled and leading backslashes make no component
            ++p;
            continue;
        }
        const WCHAR* end = p;
        while (*end && *end != L'\\') ++end;
        size_t compLen = size_t(end - p);
        if (prefixLen + compLen + 1 > size_t(kDirectoryTreeChars))
            return ERROR_FILENAME_EXCED_RANGE;
        wmemcpy(prefix + prefixLen, p, compLen);
        prefixLen += compLen;
        prefix[prefixLen] = 0;

        // The first component is the drive, which is never created.
        if (haveDrive && !CreateDirectoryW(prefix, nullptr)) {
            DWORD err = GetLastError();
            if (err != ERROR_ALREADY_EXISTS) return err;
            // A file of that name is no folder: report it rather than
            // succeed with the folder missing.
            DWORD attrs = GetFileAttributesW(prefix);
            if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY))
                return ERROR_ALREADY_EXISTS;
        }
        haveDrive = true;
        prefix[prefixLen++] = L'\\';
        prefix[prefixLen] = 0;
        p = end;
    }
    return 0;
}

DWORD CreateFolderTreeNoFollow(const WCHAR* path, size_t* madeFrom) {
    if (madeFrom) *madeFrom = 0;
    const size_t length = wcslen(path);
    if (length >= size_t(kDirectoryTreeChars)) return ERROR_FILENAME_EXCED_RANGE;
    WCHAR work[kDirectoryTreeChars];
    wmemcpy(work, path, length + 1);
    // The root: the drive with its backslash, or the share's.
    size_t at;
    if (length >= 2 && work[1] == L':') {
        at = 2;
    } else if (work[0] == L'\\' && work[1] == L'\\') {
        at = 2;
        for (int part = 0; part < 2; ++part) {
            while (work[at] && work[at] != L'\\') ++at;
            if (part == 0 && work[at]) ++at;
        }
    } else {
        return ERROR_INVALID_NAME;
    }
    const WCHAR kept = work[at];
    work[at] = 0;
    WCHAR root[kDirectoryTreeChars + 1];
    swprintf(root, kDirectoryTreeChars + 1, L"%ls\\", work);
    work[at] = kept;
    // The root itself is not looked at, as IsReparsePointOnTheWay leaves it.
    win::Handle parent(CreateFileW(root, FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent.IsValid()) return GetLastError();
    while (work[at]) {
        if (work[at] == L'\\') {
            ++at;
            continue;
        }
        WCHAR* name = work + at;
        while (work[at] && work[at] != L'\\') ++at;
        const WCHAR next = work[at];
        work[at] = 0;
        bool made = false;
        win::Handle level(OpenOrCreateFolderIn(parent, name, &made));
        if (!level.IsValid()) {
            const DWORD error = GetLastError();
            return error == ERROR_DIRECTORY ? DWORD(ERROR_ALREADY_EXISTS) : error;
        }
        // Only a run of made levels down to the last counts: a level found
        // there below a made one was put there by someone else.
        if (madeFrom) *madeFrom = !made ? 0 : *madeFrom ? *madeFrom : at;
        // Wine opens a symbolic link's target even inside a handle, and
        // shows the link only by name: a level that was there already is
        // looked at by name too.
        if (!made) {
            const DWORD attributes = GetFileAttributesW(work);
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                return ERROR_REPARSE_TAG_MISMATCH;
        }
        parent.Attach(level.Detach());
        work[at] = next;
    }
    return 0;
}

bool FileExists(const WCHAR* path) {
    WIN32_FIND_DATAW data;
    win::FindHandle find;
    return find.FindFirst(path, &data);
}

bool DeleteFileWithRetries(const WCHAR* folder, const WCHAR* name) {
    // Never through a link: a folder on the way that is a reparse point
    // could lead anywhere, so nothing in it is deleted; nor is a link at the
    // name, so that what it points to cannot go instead.
    if (IsReparsePointOnTheWay(folder)) return false;
    win::Handle held(OpenFolderNoFollow(folder));
    if (!held.IsValid()) return false;
    for (int attempt = 0;; ++attempt) {
        win::Handle file(OpenFileIn(held, name, folder));
        DWORD error = file.IsValid() ? 0 : GetLastError();
        // A file that is not there (or a link) needs no retries.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME ||
            error == ERROR_REPARSE_TAG_MISMATCH)
            return false;
        if (file.IsValid() && DeleteByHandle(file)) return true;  // gone at the close
        if (attempt == kDeleteRetries) return false;
        Sleep(kDeleteRetryDelayMs);
    }
}

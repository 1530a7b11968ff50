#include <windows.h>

#include <cwchar>

#include "install/services/FolderTree.h"
#include "install/services/Win32Handles.h"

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

bool FileExists(const WCHAR* path) {
    WIN32_FIND_DATAW data;
    win::FindHandle find;
    return find.FindFirst(path, &data);
}

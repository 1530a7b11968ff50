// Folder creation, file tests and deletes that a briefly held file does not
// defeat.
#pragma once

#include <windows.h>

#include <cstddef>

// Longest path CreateDirectoryTree accepts, terminator included.
constexpr int kDirectoryTreeChars = 1024;

// Creates every missing folder of a path that starts with a drive. 0, or the
// error of the first creation that failed (folders made before it stay).
DWORD CreateDirectoryTree(const WCHAR* path);

// The same for a full path (C:\... or \\server\share\...), each level
// opened or made inside its parent's handle and never through a reparse
// point: ERROR_REPARSE_TAG_MISMATCH when a folder on the way (the root left
// aside) is one, ERROR_ALREADY_EXISTS when a file is in the way. When
// madeFrom is given it receives the length of the path up to the end of the
// first level of the run of levels this call made down to the last one, or
// 0 when it did not make the last one.
DWORD CreateFolderTreeNoFollow(const WCHAR* path, size_t* madeFrom);
inline DWORD CreateFolderTreeNoFollow(const WCHAR* path) {
    return CreateFolderTreeNoFollow(path, nullptr);
}

// Anything (file or folder) matches the path, which may hold wildcards.
bool FileExists(const WCHAR* path);

// A file that resists deletion is tried again this often, this far apart.
constexpr int kDeleteRetries = 5;
constexpr DWORD kDeleteRetryDelayMs = 50;

// Deletes folder\name, clearing a read-only attribute and retrying a file
// that is briefly in use. False when it is still there (or never was).
bool DeleteFileWithRetries(const WCHAR* folder, const WCHAR* name);

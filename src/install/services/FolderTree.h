// Folder creation and file tests.
#pragma once

#include <windows.h>

// Longest path CreateDirectoryTree accepts, terminator included.
constexpr int kDirectoryTreeChars = 1024;

// Creates every missing folder of a path that starts with a drive. 0, or the
// error of the first creation that failed (folders made before it stay).
DWORD CreateDirectoryTree(const WCHAR* path);

// Anything (file or folder) matches the path, which may hold wildcards.
bool FileExists(const WCHAR* path);

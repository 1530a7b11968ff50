// The shell's special folders, with registry fall-backs.
#pragma once

#include <windows.h>

// Folder paths handed out by this layer always fit buffers of this size.
constexpr int kFolderPathChars = MAX_PATH;

// CSIDL numbers of the folders the setup asks the shell for.
constexpr int kCsidlPrograms = 0x02;
constexpr int kCsidlDesktopDirectory = 0x10;
constexpr int kCsidlCommonPrograms = 0x17;
constexpr int kCsidlCommonDesktopDirectory = 0x19;
constexpr int kCsidlProgramFiles = 0x26;

// The folder through the shell, without a trailing backslash, into a buffer
// of kFolderPathChars.
bool GetSpecialFolderPath(int csidl, WCHAR* buffer);

// How the shell's 8-bit path becomes the caller's text: ANSI code page to
// UTF-16, then one trailing backslash removed. Exposed for its tests.
bool ShellPathToWide(const char* path, WCHAR* buffer, int capacity);

// A value of "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell
// Folders": the all-users name under the machine's key, else the per-user
// name under the user's key. Either name may be null.
bool GetShellFolderFromRegistry(const WCHAR* allUsersName, const WCHAR* perUserName, WCHAR* buffer,
                                int capacity);

bool GetProgramsFolder(WCHAR* buffer, int capacity);
bool GetDesktopFolder(WCHAR* buffer, int capacity);
// Always succeeds: at worst the built-in "C:\Program Files".
bool GetProgramFilesFolder(WCHAR* buffer);

// Operating-system services shared by the whole setup: the Windows version,
// special folders, folder creation, file tests, registry tree deletion and
// bounded formatting. The in-place string editing lives in StringEdit.h.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstdarg>
#include <cstdint>

#include "install/StringEdit.h"

// Folder paths handed out by this layer always fit buffers of this size.
constexpr int kFolderPathChars = MAX_PATH;

// CSIDL numbers of the folders the setup asks the shell for.
constexpr int kCsidlPrograms = 0x02;
constexpr int kCsidlDesktopDirectory = 0x10;
constexpr int kCsidlCommonPrograms = 0x17;
constexpr int kCsidlCommonDesktopDirectory = 0x19;
constexpr int kCsidlProgramFiles = 0x26;

// --- Windows version -------------------------------------------------------

// False when GetVersionExW fails. Outside the NT family both are 0.
bool GetWindowsVersion(DWORD* major, DWORD* minor);

// Compares the running version with a platform name ("WINXP", "VISTA"...,
// any case) or a "major.minor" text. A text that is neither gives false;
// an unknown running version gives true.
bool IsPlatformAtLeast(const WCHAR* required, bool inclusive);

bool IsVistaOrLater();

// "major.minor" as major << 16 | minor, each cut to 16 bits; 0 without a ".".
uint32_t ParseProductVersion(const WCHAR* text);

// --- System libraries ------------------------------------------------------

// Loads a library of the system (a bare name such as "shell32.dll") from the
// system folder only, never from the program's folder or the search path.
HMODULE LoadSystemLibrary(const WCHAR* name);
// The same through the full path under GetSystemDirectoryW; what systems
// without LOAD_LIBRARY_SEARCH_SYSTEM32 get.
HMODULE LoadSystemLibraryByPath(const WCHAR* name);

// --- Shell entry points ----------------------------------------------------

typedef HRESULT(WINAPI* SHGetFolderLocationFn)(HWND, int, HANDLE, DWORD, void** pidl);
typedef HRESULT(WINAPI* SHGetMallocFn)(IMalloc**);
typedef BOOL(WINAPI* SHGetPathFromIDListFn)(const void* pidl, char* path);
typedef HRESULT(WINAPI* SHGetFolderPathWFn)(HWND, int, HANDLE, DWORD, WCHAR*);
typedef int(WINAPI* SHCreateDirectoryExWFn)(HWND, const WCHAR*, const SECURITY_ATTRIBUTES*);

// Looked up in shell32 once and kept for the run. Written only by
// LoadShellFunctions (the install thread calls it before any other user).
struct ShellFunctions {
    SHGetFolderLocationFn getFolderLocation;
    SHGetMallocFn getMalloc;
    SHGetPathFromIDListFn getPathFromIDList;
    SHGetFolderPathWFn getFolderPathW;          // may be null when loaded
    SHCreateDirectoryExWFn createDirectoryExW;  // may be null when loaded
    bool loaded;                                // library and the first three entry points found
    bool loadFailed;                            // an attempt failed; never retried
};
extern ShellFunctions g_ShellFunctions;

bool LoadShellFunctions();

// --- Special folders -------------------------------------------------------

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

// --- Files and folders -----------------------------------------------------

// Longest path CreateDirectoryTree accepts, terminator included.
constexpr int kDirectoryTreeChars = 1024;

// Creates every missing folder of a path that starts with a drive. 0, or the
// error of the first creation that failed (folders made before it stay).
DWORD CreateDirectoryTree(const WCHAR* path);

// Anything (file or folder) matches the path, which may hold wildcards.
bool FileExists(const WCHAR* path);

// --- Registry --------------------------------------------------------------

// Reads a string value (REG_SZ or REG_EXPAND_SZ, not expanded) into a
// buffer of capacity characters. The text is always NUL-terminated inside
// the buffer, even when the stored data is not; a value that does not fit
// is not read. On failure the buffer holds an empty text.
bool ReadRegistryString(HKEY root, const WCHAR* subkey, const WCHAR* valueName, WCHAR* buffer,
                        int capacity);

// Deletes root\name with everything below it; errors are ignored.
void DeleteRegistryTree(HKEY root, const WCHAR* name);

// --- Formatting ------------------------------------------------------------

// printf-style UTF-16 formatting with the C runtime's conventions (%s is a
// UTF-16 text, %S an 8-bit one). The result always ends inside the buffer:
// a text that does not fit is cut and false is returned.
bool FormatBounded(WCHAR* buffer, int capacity, const WCHAR* format, ...);
bool FormatBoundedV(WCHAR* buffer, int capacity, const WCHAR* format, va_list args);

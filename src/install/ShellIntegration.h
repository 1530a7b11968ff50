// The product in the Windows shell: shell links, internet shortcuts and
// Media Center program entries, made by the install thread's Shortcuts,
// InternetShortcuts and MediaCenter passes. COM must be initialised on the
// calling thread.
#pragma once

#include <windows.h>

namespace vorn {
class XMLTreeNode;
}

// Paths of a shell link and of its target, terminator included.
constexpr int kShellLinkPathChars = 1024;
// The Media Center programs folder and its link paths.
constexpr int kMediaCenterPathChars = 512;
// Internet shortcut file paths.
constexpr int kInternetShortcutPathChars = 260;
// Media Center's own folder lists programs from this major version on.
constexpr int kMediaCenterAppDataMajor = 5;

// Writes a shell link at link pointing at target (both full paths). The
// three optional texts may be null. The one place links are made: the
// Shortcuts pass and the Media Center entries both come here.
HRESULT SaveShellLink(const WCHAR* link, const WCHAR* target, const WCHAR* description,
                      const WCHAR* workingDir, const WCHAR* arguments);

// Creates linkFolder\linkFile pointing at targetFolder\targetFile. The
// three optional texts may be null. A path that does not fit its buffer is
// refused (HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)) rather than cut,
// so that no link lands under another name.
HRESULT CreateShellLink(const WCHAR* targetFolder, const WCHAR* targetFile, const WCHAR* linkFolder,
                        const WCHAR* linkFile, const WCHAR* description, const WCHAR* workingDir,
                        const WCHAR* arguments);

// Writes folder\name.url: "[InternetShortcut]" and "URL=" lines ending in
// CR LF. Characters outside printable ASCII are written percent-encoded as
// UTF-8, so the address means the same in every code page and cannot break
// the file into further lines.
bool CreateInternetShortcut(const WCHAR* folder, const WCHAR* name, const WCHAR* address);

// The folder Media Center lists programs from, for the installed Media
// Center's Ident major version, without a trailing backslash.
bool GetMediaCenterProgramsFolder(WCHAR* buffer, int capacity);

// A link named name.lnk in the Media Center programs folder, working in the
// target's folder. arguments may be null.
HRESULT CreateMediaCenterLink(const WCHAR* name, const WCHAR* target, const WCHAR* arguments);

// The pass handlers. Every entry is processed even after one failed; the
// result tells whether all succeeded.
bool ProcessShortcuts(const vorn::XMLTreeNode* element);
bool ProcessInternetShortcuts(const vorn::XMLTreeNode* element);
bool ProcessMediaCenter(const vorn::XMLTreeNode* element);

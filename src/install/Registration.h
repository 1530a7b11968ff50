// The product's registration with Windows: its version under the product's
// own key, the entry in the list of installed programs, and the file types
// with their saved-game preview handlers.
#pragma once

#include <windows.h>

#include <cstdint>

namespace vorn {
class XMLTreeNode;
}

// The version this run registers: major in the high half, minor in the low
// half (ParseProductVersion's form). The start-up checks set it from the
// script; ReadFileVersion replaces it with the game program's own.
extern uint32_t g_ProductVersion;
inline uint16_t ProductVersionMajor() {
    return uint16_t(g_ProductVersion >> 16);
}
inline uint16_t ProductVersionMinor() {
    return uint16_t(g_ProductVersion & 0xFFFF);
}

// Paths of the registration's keys and texts, terminator included.
constexpr int kRegistrationPathChars = 1024;
constexpr int kPropertyHandlerPathChars = 512;

constexpr WCHAR kUninstallKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr WCHAR kPropertyHandlersKeyPath[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers";
// The shell's thumbnail extension point, the system's rich saved-game
// thumbnail handler and its property handler.
constexpr WCHAR kThumbnailExtensionKey[] = L"ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";
constexpr WCHAR kRichGameThumbnailHandler[] = L"{4E5BFBF8-F59A-4e87-9805-1F9B42CC254A}";
constexpr WCHAR kRichGamePropertyHandler[] = L"{ECDD6472-2B9B-4B4B-AE36-F316DF3C8D60}";
constexpr WCHAR kRichGamePreviewTitle[] =
    L"prop:System.Game.RichSaveName;System.Game.RichApplicationName";
constexpr WCHAR kRichGamePreviewDetails[] =
    L"prop:System.Game.RichLevel;System.DateChanged;System.Game.RichComment;System.DisplayName;"
    L"System.DisplayType";

// Reads the file's version resource into g_ProductVersion (the file
// version's major and minor). A file without one changes nothing and gives
// false. version.dll is loaded from the system folder only.
bool ReadFileVersion(const WCHAR* path);

// Version under the product key, then UninstallString and DisplayName of
// the uninstall entry; false at the first write that fails.
bool RegisterProduct();

// One file type: extension, description, class key name, the optional open
// command and icon file (null: none), and the rich saved-game handlers.
bool RegisterFileType(const WCHAR* extension, const WCHAR* description, const WCHAR* regkeyName,
                      const WCHAR* openCommand, const WCHAR* openArguments, const WCHAR* iconFile,
                      int iconId, bool richGameHeader);

// The FileTypes pass handler; every entry is registered even after one
// failed.
bool ProcessFileTypes(const vorn::XMLTreeNode* element);

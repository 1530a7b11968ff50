// The install plan: the install types and their sizes, the installed
// edition, the conditions that select parts of the install tree, and the
// checks of the install folder and of the free space on its drive.
#pragma once

#include <windows.h>

#include <cstdint>

#include "config/InstallPath.h"

namespace vorn {
class XMLTreeNode;
}

// Field sizes of an install type, terminator included.
constexpr int kInstallTypeTextBytes = 256;
constexpr int kInstallTypeDisplayChars = 256;
constexpr int kCurrentSkuChars = 256;
// ValidateInstallFolder accepts install folders of this many characters.
constexpr size_t kInstallPathMinLength = 3;
constexpr size_t kInstallPathMaxLength = 230;

struct InstallTypeRecord {
    char name[kInstallTypeTextBytes];             // as written in the script
    char description[kInstallTypeTextBytes];      // unexpanded
    WCHAR displayText[kInstallTypeDisplayChars];  // rebuilt by GetInstallTypeText
    uint64_t sizeBytes;  // the Files sections that hold for this type, plus AddSize MiB
    uint32_t sizeMB;     // sizeBytes >> 20
};

extern InstallTypeRecord* g_InstallTypes;
extern uint32_t g_InstallTypeCount;
extern uint32_t g_SelectedInstallType;

// The installed edition; empty until the start-up checks set it.
extern WCHAR g_CurrentSku[kCurrentSkuChars];

// Finish options, false at start; MayInstallHere clears them.
extern bool g_OptDesktopShortcut;
extern bool g_OptReadme;
extern bool g_OptStartGame;
// True at start: no folder question, and the default-location texts.
extern bool g_EasyInstall;

// Builds g_InstallTypes from the InstallTypes section under the script
// root, sizing each type with itself selected. False when a type lacks Name
// or Description (or there is no section, or no memory).
bool LoadInstallTypes(const vorn::XMLTreeNode* root);

// Callers keep index below the count.
uint32_t GetInstallTypeCount();
const InstallTypeRecord& GetInstallType(uint32_t index);
uint64_t GetInstallTypeSize(uint32_t index);
uint32_t GetInstallTypeSizeMB(uint32_t index);
void SelectInstallType(uint32_t index);
uint32_t GetSelectedInstallType();
// The expanded Description (at most 255 characters) with every "%s"
// replaced by the size in MB. Points into the record; valid until the next
// call for the same index.
const WCHAR* GetInstallTypeText(uint32_t index);

void SetCurrentSku(const WCHAR* sku);  // cut to 255 characters
const WCHAR* GetCurrentSku();

// Media Center's "Ident" version from the machine's registry; false when
// the key or the value is missing. The outputs may be null.
bool IsMediaCenterPresent(int* major, int* minor);

// Whether a condition element (SKU, InstallType, Platform, MediaCenter)
// holds; any other element does not.
bool EvaluateCondition(const vorn::XMLTreeNode* element);

// The sizes of Files elements measured once for several walks in a row
// (one per install type at start): an element's entries measure the same
// whichever type the conditions above it hold for. Elements past its room
// are measured each time.
struct FilesSizeCache {
    static constexpr uint32_t kRoom = 64;
    const vorn::XMLTreeNode* element[kRoom] = {};
    uint64_t size[kRoom] = {};
    uint32_t count = 0;
};

// Bytes of all Files sections under node that hold now; with a cache, each
// Files element is measured once across the calls that share it.
uint64_t ComputeFilesSize(const vorn::XMLTreeNode* node, FilesSizeCache* cache = nullptr);
// Bytes of one Files element's entries, measured in FILESYS or on disc.
uint64_t GetFilesElementSize(const vorn::XMLTreeNode* files);

// Which texts the folder and space boxes use: the easy install's speak of
// the default folder and ask nothing before they create it; the custom
// install's (the path page) ask before a folder is made.
enum class FolderTexts { kEasy, kCustom };

// Waits for the check of the payload's streams that the mount left running.
// When they do not check out, the setup ends here with the box of a setup
// found damaged at start, and exit code -1; the callers come before
// anything on the machine is changed, so nothing has been. On the wizard's
// thread the wizard is disabled while the check still runs.
void RefuseDamagedPayload();

// Whether the setup may install into g_InstallPath: the payload's verdict
// (RefuseDamagedPayload), then the folder's name, then
// the free space, then the folder itself (made when missing). Every refusal
// shows its box, owned by owner. On success the finish options are
// cleared. The one check that both the path page's leave and the easy
// install's jump past it make.
bool MayInstallHere(HWND owner, FolderTexts texts);

// The folder part of MayInstallHere: checks g_InstallPath (removing one
// trailing separator) and creates it when missing; shows its own message
// box, owned by owner, on a refusal. The current directory is the same
// afterwards.
bool ValidateInstallFolder(HWND owner, FolderTexts texts);
// Whether the volume of path has strictly more free MiB than the selected
// type needs, measured on the deepest folder of path that exists (so a
// volume mounted inside the drive counts, not the drive's root). Paths
// without a drive letter fail.
bool HasEnoughDiskSpace(const WCHAR* path);
// MayInstallHere says not enough space once per folder: a Next pressed
// again on the same folder, still too small, is refused with a beep and no
// second box; another folder, or one found big enough, is said again. This
// forgets the folder last said (the page switch calls it on every switch,
// so that a page shown again says its refusal again).
void ForgetNotEnoughDiskSpace();

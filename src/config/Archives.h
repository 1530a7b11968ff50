// The four archives the executable carries, mounted once at start and kept
// for the whole run.
#pragma once

#include <windows.h>

#include "config/ArchiveCheck.h"
#include "config/MemFileSystem.h"

extern FILESYSTEM* g_FileSysFs;      // FILESYS (IDR_FILESYS): files to install, images
extern FILESYSTEM* g_LocalFs;        // LOCAL (IDR_LOCAL): string tables
extern FILESYSTEM* g_ScreenshotsFs;  // SCREENSHOTS (IDR_SCREENSHOTS): slide-show bitmaps
extern FILESYSTEM* g_ScriptFs;       // SCRIPT (IDR_SCRIPT): setup scripts

// The first archive found damaged at mount.
struct ArchiveDamage {
    bool found = false;
    ArchiveVerdict verdict = ArchiveVerdict::kSound;
    WCHAR archive[16] = {};              // the resource type: FILESYS, LOCAL...
    WCHAR entry[kSfxiNameSize] = {};     // the entry at fault, when one is named
};

// Mounts the four resources of instance (each global is set, null or not),
// then loads the setup script with g_RequiredScriptValues. False when a
// resource is missing, when one does not check out as a whole (damage then
// says which, when given), or the script does not load.
bool MountArchives(HINSTANCE instance, ArchiveDamage* damage = nullptr);

// The box text for damage found at mount, in English.
void DescribeArchiveDamage(const ArchiveDamage& damage, WCHAR* text, size_t capacity);

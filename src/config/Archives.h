// The four archives the executable carries, mounted once at start and kept
// for the whole run.
#pragma once

#include <windows.h>

#include "config/MemFileSystem.h"

extern FILESYSTEM* g_FileSysFs;      // FILESYS (IDR_FILESYS): files to install, images
extern FILESYSTEM* g_LocalFs;        // LOCAL (IDR_LOCAL): string tables
extern FILESYSTEM* g_ScreenshotsFs;  // SCREENSHOTS (IDR_SCREENSHOTS): slide-show bitmaps
extern FILESYSTEM* g_ScriptFs;       // SCRIPT (IDR_SCRIPT): setup scripts

// Mounts the four resources of instance (each global is set, null or not),
// then loads the setup script with g_RequiredScriptValues. False when a
// resource is missing or the script does not load.
bool MountArchives(HINSTANCE instance);

// The four archives the executable carries, mounted once at start and kept
// for the whole run.
#pragma once

#include <windows.h>

#include "config/MemFileSystem.h"

extern FILESYSTEM* g_FileSysFs;      // FILESYS 107: files to install, images
extern FILESYSTEM* g_LocalFs;        // LOCAL 115: string tables
extern FILESYSTEM* g_ScreenshotsFs;  // SCREENSHOTS 116: slide-show bitmaps
extern FILESYSTEM* g_ScriptFs;       // SCRIPT 117: setup scripts

// Mounts the four resources of instance (each global is set, null or not),
// then loads the setup script with g_RequiredScriptValues. False when a
// resource is missing or the script does not load.
bool MountArchives(HINSTANCE instance);

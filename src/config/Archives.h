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
// resource is missing, when one does not check out (damage then says
// which, when given), or the script does not load. FILESYS's streams are
// not read here: their check goes on on a thread of its own, whose verdict
// WaitForArchiveCheck gives. Everything else is checked before it returns.
bool MountArchives(HINSTANCE instance, ArchiveDamage* damage = nullptr);

// Waits for the stream check that the last mount left running (it only
// reads memory, so it always ends) and ends its thread; messages sent to
// the caller's windows are answered meanwhile. True when the
// streams check out, or there was nothing to check; false, with damage
// filled when given, when they do not, or the check was ended unfinished.
// From one thread at a time.
bool WaitForArchiveCheck(ArchiveDamage* damage = nullptr);

// Whether that check is still reading.
bool IsArchiveCheckRunning();

// Ends a stream check still running, without its verdict (the setup's
// end); safe when none runs.
void EndArchiveCheck();

// For tests only: when set before the mount, the stream check waits for
// this event before it reads anything, so that a test can hold it while
// the setup goes on. Null in the setup.
extern HANDLE g_ArchiveCheckHold;

// The box text for damage found at mount, in English.
void DescribeArchiveDamage(const ArchiveDamage& damage, WCHAR* text, size_t capacity);

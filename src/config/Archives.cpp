/*
 * Fills the globals through which other code opens embedded files, so MountArchives has to run
 * before any such lookup; until then they are null, which ReadTable, for one, treats as a missing
 * table.
 */
#include "config/Archives.h"

#include "config/SetupScript.h"
#include "res/ResourceIds.h"

FILESYSTEM* g_FileSysFs = nullptr;
FILESYSTEM* g_LocalFs = nullptr;
FILESYSTEM* g_ScreenshotsFs = nullptr;
FILESYSTEM* g_ScriptFs = nullptr;

bool MountArchives(HINSTANCE instance) {
    // All four are tried, so each global says what was found.
    g_FileSysFs = CreateResourceFileSystem(instance, MAKEINTRESOURCEW(IDR_FILESYS), L"FILESYS");
    g_LocalFs = CreateResourceFileSystem(instance, MAKEINTRESOURCEW(IDR_LOCAL), L"LOCAL");
    g_ScreenshotsFs =
        CreateResourceFileSystem(instance, MAKEINTRESOURCEW(IDR_SCREENSHOTS), L"SCREENSHOTS");
    g_ScriptFs = CreateResourceFileSystem(instance, MAKEINTRESOURCEW(IDR_SCRIPT), L"SCRIPT");
    // A failed mount leaves the other archives mounted, and the script is not loaded.
    if (!g_FileSysFs || !g_LocalFs || !g_ScreenshotsFs || !g_ScriptFs) return false;
    return LoadSetupScript(g_RequiredScriptValues);
}

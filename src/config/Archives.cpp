#include "config/Archives.h"

#include "config/SetupScript.h"

FILESYSTEM* g_FileSysFs = nullptr;
FILESYSTEM* g_LocalFs = nullptr;
FILESYSTEM* g_ScreenshotsFs = nullptr;
FILESYSTEM* g_ScriptFs = nullptr;

bool MountArchives(HINSTANCE instance) {
    // All four are tried, so each global says what was found.
    g_FileSysFs = CreateResourceFileSystem(instance, MAKEINTRESOURCEW(107), L"FILESYS");
    g_LocalFs = CreateResourceFileSystem(instance, MAKEINTRESOURCEW(115), L"LOCAL");
    g_ScreenshotsFs = CreateResourceFileSystem(instance, MAKEINTRESOURCEW(116), L"SCREENSHOTS");
    g_ScriptFs = CreateResourceFileSystem(instance, MAKEINTRESOURCEW(117), L"SCRIPT");
    if (!g_FileSysFs || !g_LocalFs || !g_ScreenshotsFs || !g_ScriptFs) return false;
    return LoadSetupScript(g_RequiredScriptValues);
}

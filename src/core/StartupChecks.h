// The checks that decide whether the setup may run: no second setup, no
// running game, the Windows version, SSE and MMX, an installed product of a
// matching edition that is older than this setup. They end by showing the
// first page and loading the install types.
#pragma once

#include <windows.h>

// The setup's own named mutex, held until the setup driver closes it after
// its message loop (also after a refusal). Null until the first check.
extern HANDLE g_SetupMutex;

// Longest product key path, terminator included.
constexpr int kProductKeyChars = 512;
// How much of the installed product's values is read, terminators included.
constexpr DWORD kInstalledPathChars = 260;
constexpr DWORD kInstalledSkuBytes = 260;

// Runs the checks in their order on the host, which is still hidden. False
// on a refusal: its message box (owned by g_MainWnd) was shown and the quit
// message posted.
bool RunStartupChecks(HWND host);

// Creates the named mutex (not owned) into g_SetupMutex, null or not. True
// only when it was made and did not exist before.
bool CreateSetupMutex(const WCHAR* name);
// Whether a mutex of that name exists now; leaves none behind.
bool IsMutexPresent(const WCHAR* name);

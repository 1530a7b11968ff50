// The installation folder: filled by the start-up checks, changed by the path
// page, read by the variables and the whole installation engine. It lives in
// this layer because it is the lowest one that reads it.
#pragma once

// Characters, the terminator included.
constexpr int kInstallPathChars = 1024;

extern wchar_t g_InstallPath[kInstallPathChars];

/*
 * Holds the path buffer, which is zero-filled and so starts empty.
 */
#include "config/InstallPath.h"

wchar_t g_InstallPath[kInstallPathChars] = {};

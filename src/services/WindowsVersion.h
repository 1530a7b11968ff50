// The running Windows version and the script's version texts.
#pragma once

#include <windows.h>

#include <cstdint>

// False when GetVersionExW fails. Outside the NT family both are 0.
bool GetWindowsVersion(DWORD* major, DWORD* minor);

// Compares the running version with a platform name ("WINXP", "VISTA"...,
// any case) or a "major.minor" text. A text that is neither gives false;
// an unknown running version gives true.
bool IsPlatformAtLeast(const WCHAR* required, bool inclusive);

bool IsVistaOrLater();

// "major.minor" as major << 16 | minor, each cut to 16 bits; 0 without a ".".
uint32_t ParseProductVersion(const WCHAR* text);

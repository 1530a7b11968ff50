// Helpers shared by the install plan and the file transfer.
#pragma once

#include <windows.h>

#include "config/OwnedWideString.h"

// ASCII letters compared without case, everything else byte for byte.
bool EqualsAsciiNoCase(const char* a, const char* b);

// A string-table text of the current language.
OwnedWideString LocalText(const WCHAR* key);

// The one registry operation the setup needs beyond a key's own values
// (win::RegKey): deleting a key with everything below it.
#pragma once

#include <windows.h>

// Deletes root\name with everything below it; errors are ignored.
void DeleteRegistryTree(HKEY root, const WCHAR* name);

// Registry reads and deletions that the setup needs beyond the plain API.
#pragma once

#include <windows.h>

// Reads a string value (REG_SZ or REG_EXPAND_SZ, not expanded) into a
// buffer of capacity characters. The text is always NUL-terminated inside
// the buffer, even when the stored data is not; a value that does not fit
// is not read. On failure the buffer holds an empty text.
bool ReadRegistryString(HKEY root, const WCHAR* subkey, const WCHAR* valueName, WCHAR* buffer,
                        int capacity);

// Deletes root\name with everything below it; errors are ignored.
void DeleteRegistryTree(HKEY root, const WCHAR* name);

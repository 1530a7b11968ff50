// Loading the system's own libraries safely.
#pragma once

#include <windows.h>

// Keeps the program's folder and the current folder out of the DLL search
// for the rest of the process, where the system allows it (see the .cpp).
void RestrictDllSearch();

// Loads a library of the system (a bare name such as "shell32.dll") from the
// system folder only, never from the program's folder or the search path.
HMODULE LoadSystemLibrary(const WCHAR* name);
// The same through the full path under GetSystemDirectoryW, with the
// libraries it imports searched in the system folder first; what systems
// without LOAD_LIBRARY_SEARCH_SYSTEM32 get.
HMODULE LoadSystemLibraryByPath(const WCHAR* name);

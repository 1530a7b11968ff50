// The setup driver: everything from the loaded script to the end of the
// wizard, with the program's one message loop.
#pragma once

#include <windows.h>

#include <cstdint>

// The permission test's key under HKEY_LOCAL_MACHINE, removed again at once.
constexpr wchar_t kPermissionTestKey[] = L"Software\\OrvaneSetup Test";
// The main window's class (and menu name).
constexpr wchar_t kMainWindowClass[] = L"INSTALL";

// 0 when the message loop has run (also after a refused start-up check);
// -1 when the setup was refused before any window existed.
int RunSetup(HINSTANCE instance, bool languageGiven, uint16_t languageId);

// Runs the message loop until the quit message: the host and then the
// current page see each message first, as dialog messages.
void RunMessageLoop();

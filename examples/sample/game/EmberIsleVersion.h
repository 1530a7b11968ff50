// The game's version comes from the build (EMBERISLE_MAJOR, EMBERISLE_MINOR):
// the same source gives the installed 1.0 and the patched 1.2.
#pragma once

#ifndef EMBERISLE_MAJOR
#error "EMBERISLE_MAJOR and EMBERISLE_MINOR must be defined by the build"
#endif

#define EMBERISLE_STR2(x) #x
#define EMBERISLE_STR(x) EMBERISLE_STR2(x)
#define EMBERISLE_WIDE2(x) L##x
#define EMBERISLE_WIDE(x) EMBERISLE_WIDE2(x)

#define EMBERISLE_VERSION_TEXT EMBERISLE_STR(EMBERISLE_MAJOR) "." EMBERISLE_STR(EMBERISLE_MINOR)
#define EMBERISLE_VERSION_TEXT_W EMBERISLE_WIDE(EMBERISLE_VERSION_TEXT)

// The icon the saved-game file type points at ("EmberIsle.exe,-101").
#define EMBERISLE_ICON_ID 101

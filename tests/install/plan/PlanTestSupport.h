// Shared by the install plan and file transfer tests: the test product
// linked into each test program, scripts swapped in per test, and scratch
// folders on real disc.
#pragma once

#include <windows.h>

#include <string>

#include "ScratchFiles.h"

namespace vorn {
class XMLTreeNode;
}

// Mounts the program's own payload and makes English (9) current. Once per
// process; false when the payload or its script does not load.
bool LoadTestProduct();

// Parses an OrvaneSetup document and makes it the script that the plan and
// the transfer read; returns its root. The previous tree is kept alive, as
// the language list may still point into it.
vorn::XMLTreeNode* UseScript(const std::string& xml);

bool PathExists(const std::wstring& path);

// Repeats a pattern of bytes to the given size.
std::string MakeBytes(size_t size, unsigned seed);

// The 8-bit form of a path, for building scripts.
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);

// The current directory, to check that a call left it alone.
std::wstring CurrentDirectory();

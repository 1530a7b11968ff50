// Scratch folders and whole-file reads and writes on real disc, shared by the
// test programs.
#pragma once

#include <string>

// A fresh, empty folder under the temporary folder (no trailing backslash).
std::wstring MakeScratchFolder(const std::wstring& name);
// Removes a folder and everything below it, read-only entries included.
void RemoveTree(const std::wstring& path);

bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The file's bytes, or "<missing>" when it does not open.
std::string ReadFileBytes(const std::wstring& path);

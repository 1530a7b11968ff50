// The setup script: every "*.xml" of the script archive, merged by top-level
// section into one tree under the root element OrvaneSetup, and lookups of
// values by "Section/Attribute" paths.
#pragma once

#include <cstddef>

#include "config/OwnedWideString.h"

namespace vorn {
class XMLTree;
class XMLTreeNode;
}  // namespace vorn

// The merged script; null until the first document parsed. Read-only once
// loading succeeded.
extern vorn::XMLTree* g_ScriptTree;

// The values every run needs, in the order they are checked; the list ends
// with a null entry.
constexpr size_t kRequiredScriptValueCount = 18;
extern const char* const g_RequiredScriptValues[kRequiredScriptValueCount + 1];

// Loads and merges the scripts of g_ScriptFs, then validates them against
// requiredPaths (a null-terminated list, or null for none). Shows its own
// message box on every failure and returns false.
bool LoadSetupScript(const char* const* requiredPaths);

// Checks that g_ScriptTree exists and that each path names a non-empty value.
bool ValidateSetupScript(const char* const* requiredPaths);

// Frees the merged script so that a later LoadSetupScript starts afresh.
// The program never needs it; a loader under test does.
void UnloadSetupScript();

// The first top-level OrvaneSetup element (any case), or null.
vorn::XMLTreeNode* GetScriptRoot();

// The raw value at an 8-bit path below the script root, converted from the
// ANSI code page; empty when the path does not resolve.
OwnedWideString GetScriptValue(const char* path);

// The product's key below HKEY_LOCAL_MACHINE, "Software\<company>\<product>"
// from the script's registry names; false when it does not fit capacity
// characters (a cut path would name another key).
bool FormatProductKeyPath(wchar_t* path, int capacity);

// Value checks shared by the walk over the script and the string tables.
#pragma once

#include <string>
#include <vector>

#include "LintInternal.h"
#include "ScriptCatalog.h"

// Whether the value reads as its type says, with the setup's own readers;
// a finding for each way it does not.
void CheckValue(LintRun& run, const LintNode* node, const LintAttribute& attribute,
                const AttributeInfo& info);

// " (did you mean "X"?)" for the known name closest to name (at most two
// edits, ASCII case ignored), else empty.
std::string Suggestion(const std::string& name, const std::vector<const char*>& known);

// Whether the bytes are well-formed UTF-8; *multiByte tells whether any
// character took more than one byte.
bool ReadsAsUtf8(const std::string& text, bool* multiByte);

// The boolean rule of the XML tree: "true" or "false" in any case.
bool TreeReads(const char* value, bool boolean);
bool ReadsAsTrue(const char* value);

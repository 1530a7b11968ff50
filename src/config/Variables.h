// Expansion of the variables in script values: %local:KEY% (a string-table
// text in the current language), %var:install_path%, %var:programs_path%,
// %var:desktop_path% and %var:langid%. Names are case-sensitive; any other
// text between percent signs stays as written.
#pragma once

#include <cstddef>

#include "config/OwnedWideString.h"

namespace vorn {
class XMLTreeNode;
}

// Characters of the text ExpandScriptText works on, terminator included.
constexpr size_t kExpandWorkChars = 4096;

// Expands the variables in place; capacity counts the terminator. Never
// writes past capacity: a reference whose value does not fit stays as
// written, as does a %local: without its closing "%" and one met again
// inside its own text. Returns text.
wchar_t* ExpandVariables(wchar_t* text, size_t capacity);

// Converts an 8-bit script value from the ANSI code page (at most
// kExpandWorkChars - 1 characters) and expands it. Null gives an empty text.
OwnedWideString ExpandScriptText(const char* value);

// An attribute read as an expanded text: converted and passed through the
// variable expansion. False when absent; *out is then empty.
bool ReadExpandedText(const vorn::XMLTreeNode* node, const char* name, OwnedWideString* out);

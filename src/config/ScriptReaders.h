// The typed readers of script attributes. Every part of the setup reads
// attribute values through these (and ReadExpandedText in Variables.h, which
// adds the variable expansion), so that each value type has one rule.
// Attribute names are matched without regard to case; a null node reads as
// an element without attributes.
#pragma once

#include <cstdint>

#include "config/OwnedWideString.h"
#include "config/ScriptValues.h"

namespace vorn {
class XMLTreeNode;
}

// text: the raw 8-bit value, or defaultValue when the attribute is absent.
const char* ReadText(const vorn::XMLTreeNode* node, const char* name,
                     const char* defaultValue = nullptr);

// text as UTF-16 (ANSI code page), not expanded. False when absent; *out is
// then empty.
bool ReadWideText(const vorn::XMLTreeNode* node, const char* name, OwnedWideString* out);

// integer: decimal, or hexadecimal after "0x"; a missing or malformed value
// gives defaultValue.
int32_t ReadInteger(const vorn::XMLTreeNode* node, const char* name, int32_t defaultValue);

// number: leading white space, an optional sign, decimal digits up to the
// first other character; no digits reads as 0; absent gives defaultValue.
// Values beyond the 32-bit range are clamped to it.
int32_t ReadNumber(const vorn::XMLTreeNode* node, const char* name, int32_t defaultValue);

// boolean: "true" or "false" in any case; anything else, or absence, gives
// defaultValue.
bool ReadBoolean(const vorn::XMLTreeNode* node, const char* name, bool defaultValue);

// flag: true only for "true" in any case.
bool ReadFlag(const vorn::XMLTreeNode* node, const char* name);

// platform version (ParsePlatformVersion). False when absent or unreadable.
bool ReadPlatformVersion(const vorn::XMLTreeNode* node, const char* name, PlatformVersion* version);

/*
 * Turns one attribute of a script element into a typed value. The integer and boolean readers use
 * the node's own conversions; the others fetch the raw text through ReadText and convert that. A
 * null node is caught before any call on it.
 */
#include "config/ScriptReaders.h"

#include "vornXML/XMLTree.h"

const char* ReadText(const vorn::XMLTreeNode* node, const char* name, const char* defaultValue) {
    return node ? node->GetAttribute(name, defaultValue) : defaultValue;
}

bool ReadWideText(const vorn::XMLTreeNode* node, const char* name, OwnedWideString* out) {
    const char* value = ReadText(node, name);
    *out = OwnedWideString(value);
    // Tests the pointer, not *out, so a present but empty attribute gives true.
    return value != nullptr;
}

int32_t ReadInteger(const vorn::XMLTreeNode* node, const char* name, int32_t defaultValue) {
    return node ? node->GetAttributeInt(name, defaultValue) : defaultValue;
}


int32_t ReadNumber(const vorn::XMLTreeNode* node, const char* name, int32_t defaultValue) {
    const char* value = ReadText(node, name);
    // The default stands in for a null pointer only, so a present but empty attribute gives 0.
    return value ? ParseNumber(value) : defaultValue;
}

bool ReadBoolean(const vorn::XMLTreeNode* node, const char* name, bool defaultValue) {
    return node ? node->GetAttributeBool(name, defaultValue) : defaultValue;
}

bool ReadFlag(const vorn::XMLTreeNode* node, const char* name) {
    const char* value = ReadText(node, name);
    return IsFlagTrue(value);
}


bool ReadPlatformVersion(const vorn::XMLTreeNode* node, const char* name,
                         PlatformVersion* version) {
    return ParsePlatformVersion(ReadText(node, name), version);
}

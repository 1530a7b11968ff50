/*
 * Finds nodes and attributes by slash-separated paths and converts attribute text to integers and
 * booleans. WalkPath does the descent for both kinds of lookup; for an attribute, the part after
 * the last slash is its name and the rest leads to its node. The typed getters build on the text
 * getter and leave the output alone when the attribute is absent or malformed, which lets the
 * overloads with a default fall back to it.
 */
#include <string.h>

#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"

namespace vorn {

namespace {

// Whole-name comparison against a path segment that is not NUL-terminated.
bool NameEquals(const char* name, const char* segment, size_t length) {
    // A NUL within the first length characters means the name is shorter than the segment.
    // Otherwise it must end exactly there, so "item" does not match the segment "it".
    if (!name || memchr(name, 0, length) || name[length] != 0) return false;
    return EqualsAsciiNoCase(name, segment, length);
}

inline bool IsNumberSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Spaces and a single minus may precede the digits in either order, so "- 5" gives -5. Both "x1F"
// and "0x1F" give 31. Trailing spaces are accepted, but "12 3", a lone "-" and a leading plus are
// refused.
bool ParseAttributeInt(const char* text, int32_t* value) {
    if (!*text) return false;
    const char* p = text;
    bool negative = false;
    for (;; ++p) {
        if (IsNumberSpace(*p)) continue;
        if (*p == '-' && !negative) {
            negative = true;
            continue;
        }
        break;
    }
    bool hex = false;
    if (*p == 'x' || *p == 'X') {
        hex = true;
        p += 1;
    } else if (*p && (p[1] == 'x' || p[1] == 'X')) {
        hex = true;
        p += 2;
    }
    // The magnitude stops growing once it is out of range, so that a long
    // run of digits cannot wrap around into an accepted value.
    constexpr uint64_t kLimit = 4294967295u;
    uint64_t magnitude = 0;
    const char* digits = p;
    for (; *p && !IsNumberSpace(*p); ++p) {
        int digit = DigitValue(*p, hex);
        if (digit < 0) return false;
        if (magnitude <= kLimit)
            magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    if (p == digits) return false;
    for (; *p; ++p)
        if (!IsNumberSpace(*p)) return false;
    if (magnitude > kLimit) return false;
    uint32_t low = static_cast<uint32_t>(magnitude);
    // The full unsigned range is let through and keeps its bit pattern, so "4294967295" and "-1"
    // both end as -1.
    if (negative) low = 0u - low;
    *value = static_cast<int32_t>(low);
    return true;
}

}  // namespace

XMLTreeNode* XMLTreeNode::FindChild(const char* name, size_t length) const {
    for (uint32_t i = 0; i < children_.GetCount(); ++i)
        if (NameEquals(children_[i]->name_.text, name, length)) return children_[i];
    return nullptr;
}

XMLTreeNode* XMLTreeNode::FindChild(const char* name) const {
    return name ? FindChild(name, strlen(name)) : nullptr;
}

// An empty path yields this node. A slash at the start of a segment jumps to the root, so "/a"
// starts there and "a//b" means "/b" once a is found, while a trailing slash changes nothing. The
// root's own name is not part of a path, and among children of equal name the first is taken.
const XMLTreeNode* XMLTreeNode::WalkPath(const char* path, size_t length) const {
    const XMLTreeNode* node = this;
    const char* p = path;
    const char* end = path + length;
    while (p < end) {
        if (*p == '/') {
            node = node->GetRoot();
            ++p;
            continue;
        }
        const char* slash = static_cast<const char*>(memchr(p, '/', end - p));
        const char* segmentEnd = slash ? slash : end;
        node = node->FindChild(p, segmentEnd - p);
        if (!node) return nullptr;
        p = slash ? slash + 1 : end;
    }
    return node;
}

XMLTreeNode* XMLTreeNode::FindNode(const char* path) const {
    if (!path) return nullptr;
    return const_cast<XMLTreeNode*>(WalkPath(path, strlen(path)));
}

// "a/b/id" walks "a/b/" and looks up "id" there; a bare "id" is read from this node. An attribute
// stored with a null value counts as absent. The output is set to null on failure, which the
// one-argument overload relies on.
bool XMLTreeNode::GetAttribute(const char* path, const char** value) const {
    const char* found = nullptr;
    if (path) {
        const char* slash = strrchr(path, '/');
        const char* name = slash ? slash + 1 : path;
        const XMLTreeNode* node = WalkPath(path, name - path);
        if (node) {
            auto it = node->attributes_.find(name);
            if (it != node->attributes_.end()) found = it->second.text;
        }
    }
    if (value) *value = found;
    return found != nullptr;
}

const char* XMLTreeNode::GetAttribute(const char* path) const {
    const char* value;
    GetAttribute(path, &value);
    return value;
}

const char* XMLTreeNode::GetAttribute(const char* path, const char* defaultValue) const {
    const char* value;
    return GetAttribute(path, &value) ? value : defaultValue;
}

bool XMLTreeNode::GetAttributeInt(const char* path, int32_t* value) const {
    const char* text;
    int32_t parsed;
    if (!GetAttribute(path, &text) || !ParseAttributeInt(text, &parsed)) return false;
    if (value) *value = parsed;
    return true;
}

int32_t XMLTreeNode::GetAttributeInt(const char* path, int32_t defaultValue) const {
    int32_t value;
    return GetAttributeInt(path, &value) ? value : defaultValue;
}

// Case is ignored, but unlike the integer form no surrounding spaces are accepted, and "1" or "0"
// fails.
bool XMLTreeNode::GetAttributeBool(const char* path, bool* value) const {
    const char* text;
    if (!GetAttribute(path, &text)) return false;
    bool parsed;
    if (NameEquals(text, "true", 4))
        parsed = true;
    else if (NameEquals(text, "false", 5))
        parsed = false;
    else
        return false;
    if (value) *value = parsed;
    return true;
}

bool XMLTreeNode::GetAttributeBool(const char* path, bool defaultValue) const {
    bool value;
    return GetAttributeBool(path, &value) ? value : defaultValue;
}

}  // namespace vorn

#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vornXML/XMLTree.h"

namespace xmltest {

// Collects what the writer produces.
class StringStream : public vorn::XMLStream {
public:
    bool Write(const void* bytes, size_t length) override {
        text.append(static_cast<const char*>(bytes), length);
        return true;
    }
    std::string text;
};

// Gives up after `budget` bytes, to see the writer stop.
class FailingStream : public vorn::XMLStream {
public:
    explicit FailingStream(size_t budget) : budget_(budget) {}
    bool Write(const void* bytes, size_t length) override {
        if (length > budget_) return false;
        budget_ -= length;
        text.append(static_cast<const char*>(bytes), length);
        ++writes;
        return true;
    }
    std::string text;
    int writes = 0;

private:
    size_t budget_;
};

inline vorn::XMLTree* Parse(const std::string& text) {
    return vorn::ParseXmlTree(text.data(), static_cast<uint32_t>(text.size()));
}

inline std::string LastError(int32_t* line = nullptr) {
    return vorn::GetLastXmlError(nullptr, line);
}

// The tree as one text (names, attributes in map order, data, children), so
// that two trees compare with one EXPECT_EQ and a failure shows where.
inline void Describe(const vorn::XMLTreeNode& node, std::string* out) {
    *out += "(";
    *out += node.GetName() ? node.GetName() : "<null>";
    for (const auto& attribute : node.GetAttributes()) {
        *out += " [";
        *out += attribute.first.text;
        *out += "=";
        *out += attribute.second.text ? attribute.second.text : "<null>";
        *out += "]";
    }
    for (uint32_t i = 0; i < node.GetDataCount(); ++i) {
        *out += " {";
        *out += node.GetData(i);
        *out += "}";
    }
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        *out += " ";
        Describe(*node.GetChild(i), out);
    }
    *out += ")";
}

inline std::string Describe(const vorn::XMLTreeNode* node) {
    std::string out;
    if (node)
        Describe(*node, &out);
    else
        out = "<no tree>";
    return out;
}

inline std::string WriteNode(const vorn::XMLTreeNode& node, int level = 0, bool compact = false) {
    StringStream stream;
    node.Write(&stream, level, compact);
    return stream.text;
}

}  // namespace xmltest

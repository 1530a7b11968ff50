// A script file read with the setup's own XML reader into a tree that keeps
// where each element and attribute stands, so that findings can name the
// source line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LintAttribute {
    std::string name;
    std::string value;
    int line;
};

struct LintNode {
    std::string name;
    std::vector<LintAttribute> attributes;  // in document order, duplicates kept
    std::vector<std::unique_ptr<LintNode>> children;
    LintNode* parent = nullptr;
    int line = 0;
    int file = 0;  // index of the script file in the lint run

    // The first attribute of that name (ASCII case ignored), as the setup's
    // tree keeps it; null when absent.
    const LintAttribute* Find(const char* attribute) const;
    // The first child of that name (ASCII case ignored); null when absent.
    const LintNode* FindChild(const char* child) const;
};

struct LintXmlResult {
    std::unique_ptr<LintNode> document;  // pseudo-root; null on a syntax error
    std::string error;                   // the reader's message
    int errorLine = 0;
};

// Parses bytes as the setup parses a script file.
LintXmlResult ParseLintXml(const std::string& bytes, int file);

bool EqualsNoCase(const std::string& a, const char* b);

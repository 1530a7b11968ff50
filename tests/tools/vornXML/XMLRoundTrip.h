#pragma once

#include <string.h>

#include <memory>
#include <string>

#include "XMLTestSupport.h"

namespace xmltest {

// Pieces the writer cannot give back as they were read:
// - an empty data piece (from an empty CDATA section) is written as nothing;
// - a data piece of more than 1023 bytes that needs no CDATA (from a CDATA
//   section without whitespace or "<") is written as a bare word, longer
//   than the reader's word limit;
// - an empty element or attribute name (a name that starts with a NUL byte:
//   the tree keeps texts up to their first NUL) is written as nothing;
// - a top-level element after the first whose name begins with "!DOCTYPE"
//   is read as a document type declaration once it is written on its own.
inline bool WriterCannotRepresent(const vorn::XMLTreeNode& node) {
    if (!node.GetName() || !*node.GetName()) return true;
    for (const auto& attribute : node.GetAttributes())
        if (!*attribute.first.text) return true;
    for (uint32_t i = 0; i < node.GetDataCount(); ++i) {
        const char* piece = node.GetData(i);
        if (!*piece || (strlen(piece) > 1023 && !strpbrk(piece, " <\n\r\t"))) return true;
    }
    for (uint32_t i = 0; i < node.GetChildCount(); ++i)
        if (WriterCannotRepresent(*node.GetChild(i))) return true;
    return false;
}

inline bool ReadsAsDoctype(const char* name) {
    static const char kDoctype[] = "!doctype";
    for (size_t i = 0; i < sizeof kDoctype - 1; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c != kDoctype[i]) return false;
    }
    return true;
}

// For a document the reader accepts, writes each top-level element (in both
// layouts) and reads the output again. Returns an empty text when every
// element came back as it was, otherwise what differed.
inline std::string CheckRoundTrip(const void* bytes, size_t length) {
    std::unique_ptr<vorn::XMLTree> tree(vorn::ParseXmlTree(bytes, static_cast<uint32_t>(length)));
    if (!tree) return std::string();
    for (uint32_t i = 0; i < tree->GetChildCount(); ++i) {
        const vorn::XMLTreeNode& element = *tree->GetChild(i);
        if (WriterCannotRepresent(element) || ReadsAsDoctype(element.GetName())) continue;
        const std::string expected = "($ " + Describe(&element) + ")";
        for (bool compact : {false, true}) {
            const std::string written = WriteNode(element, 0, compact);
            std::unique_ptr<vorn::XMLTree> again(
                vorn::ParseXmlTree(written.data(), static_cast<uint32_t>(written.size())));
            std::string got = Describe(again.get());
            if (got != expected)
                return "element " + std::to_string(i) + (compact ? " (compact)" : "") +
                       "\nwritten: " + written + "\nexpected: " + expected + "\ngot: " + got +
                       (again ? "" : "\nerror: " + LastError());
        }
    }
    return std::string();
}

}  // namespace xmltest

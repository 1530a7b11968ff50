/*
 * Serialises a tree of XMLTreeNode objects as indented text. Save wraps a FILE in a stream and
 * hands over to Write, which emits a node's start tag and attributes, calls itself for the
 * children, then adds the data pieces and the end tag. The helpers return false as soon as a
 * stream write fails and the callers pass that up, so one failure ends the whole output and leaves
 * what was already written in place.
 */
#include <string.h>

#include "vornXML/XMLTree.h"

namespace vorn {

namespace {

bool WriteText(XMLStream* stream, const char* text) {
    return stream->Write(text, strlen(text));
}

bool WriteSpaces(XMLStream* stream, size_t count) {
    // The run of blanks is written in chunks, so that a deep level needs no buffer of its own. The
    // terminator is taken off the size to keep a NUL out of the output.
    static const char kSpaces[] =
        "                                                                ";
    constexpr size_t kChunk = sizeof kSpaces - 1;
    while (count) {
        size_t n = count < kChunk ? count : kChunk;
        if (!stream->Write(kSpaces, n)) return false;
        count -= n;
    }
    return true;
}

bool WriteIndent(XMLStream* stream, int level) {
    return level <= 0 || WriteSpaces(stream, static_cast<size_t>(level) * 2);
}

const char* EntityFor(char c) {
    switch (c) {
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '\'':
            return "&apos;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
    }
    return nullptr;
}

// Plain stretches go out in one write and are interrupted only for an entity. For a&b the loop
// writes "a" and "&amp;", and the final WriteText sends the rest, "b".
bool WriteAttributeValue(XMLStream* stream, const char* value) {
    const char* run = value;
    for (const char* p = value; *p; ++p) {
        const char* entity = EntityFor(*p);
        if (!entity) continue;
        if ((p > run && !stream->Write(run, p - run)) || !WriteText(stream, entity)) return false;
        run = p + 1;
    }
    return WriteText(stream, run);
}

bool WriteDataPiece(XMLStream* stream, const char* piece) {
    // A piece that would read back as several words, or as markup, goes in
    // a CDATA section.
    if (!strpbrk(piece, " <\n\r\t")) return WriteText(stream, piece);
    return WriteText(stream, "<![CDATA[") && WriteText(stream, piece) && WriteText(stream, "]]>");
}

}  // namespace

// A level of zero or less gives no indent. The compact flag affects only how attributes are
// separated; child nodes still get their own lines.
bool XMLTreeNode::Write(XMLStream* stream, int level, bool compact) const {
    const char* name = name_.text ? name_.text : "";
    if (!WriteIndent(stream, level) || !WriteText(stream, "<") || !WriteText(stream, name))
        return false;

    if (!attributes_.empty()) {
        if (!WriteText(stream, " ")) return false;
        bool first = true;
        // For a node "item" at level 1 the first attribute starts at column 8: 2 of indent, then
        // "<item ". The later lines reach it with 2 + (4 + 2) spaces.
        for (const auto& attribute : attributes_) {
            if (!first) {
                // Later attributes line up under the first one.
                bool ok = compact ? WriteText(stream, " ")
                                  : WriteText(stream, "\n") && WriteIndent(stream, level) &&
                                        WriteSpaces(stream, strlen(name) + 2);
                if (!ok) return false;
            }
            first = false;
            if (!WriteText(stream, attribute.first.text) ||
                !WriteText(stream, compact ? "=\"" : " = \"") ||
                !WriteAttributeValue(stream, attribute.second.text ? attribute.second.text : "") ||
                !WriteText(stream, "\""))
                return false;
        }
    }

    uint32_t childCount = children_.GetCount();
    uint32_t dataCount = data_.GetCount();
    if (!childCount && !dataCount) return WriteText(stream, "/>\n");

    if (!WriteText(stream, ">")) return false;
    if (childCount) {
        if (!WriteText(stream, "\n")) return false;
        for (uint32_t i = 0; i < childCount; ++i)
            if (!children_[i]->Write(stream, level + 1, compact)) return false;
    }
    if (dataCount) {
        // Data next to children gets a line of its own, one level deeper. Without children it
        // stays between the tags, as in <a>one two</a>.
        if (childCount && !WriteIndent(stream, level + 1)) return false;
        for (uint32_t i = 0; i < dataCount; ++i)
            if ((i && !WriteText(stream, " ")) || !WriteDataPiece(stream, data_[i].text))
                return false;
    }
    if (childCount) {
        // Each child ends its own line, so a newline is due before the end tag only when data came
        // last.
        if ((dataCount && !WriteText(stream, "\n")) || !WriteIndent(stream, level)) return false;
    }
    return WriteText(stream, "</") && WriteText(stream, name) && WriteText(stream, ">\n");
}

bool XMLTreeNode::Save(FILE* file, int level, bool compact) const {
    XMLFileStream stream(file);
    return Write(&stream, level, compact);
}

}  // namespace vorn

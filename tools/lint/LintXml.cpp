/*
 * Parses a script with the XML reader and builds a LintNode tree that remembers source lines.
 * ParseLintXml sets up the reader, the line index and a pseudo-root, then hands them to the
 * reader's callbacks. For each start tag, NodeHandler adds a node under its parent and finds the
 * tag's and attributes' lines from byte offsets in the same text. The offsets and the line index
 * must therefore refer to the same unchanged bytes. An error yields a message and a line in place
 * of the tree.
 */
#include "LintXml.h"

#include <cstring>

#include "vornSys/AsciiCase.h"
#include "vornXML/XMLMemReader.h"

namespace {

class LineMap {
public:
    explicit LineMap(const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') m_Breaks.push_back(i);
    }
    int LineOf(size_t offset) const {
        size_t lo = 0, hi = m_Breaks.size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (m_Breaks[mid] < offset)
                lo = mid + 1;
            else
                hi = mid;
        }
        return static_cast<int>(lo) + 1;
    }

private:
    std::vector<size_t> m_Breaks;
};

class LintReader : public vorn::XMLMemReader {
public:
    // Keeps the message for ParseLintXml; a later call replaces an earlier one.
    void ReportError(const char*, int32_t line, const char* message) override {
        m_Error = message ? message : "";
        while (!m_Error.empty() && (m_Error.back() == '\n' || m_Error.back() == '\r'))
            m_Error.pop_back();
        m_ErrorLine = line;
    }
    std::string m_Error;
    int m_ErrorLine = 0;
};

// Borrows the locals of ParseLintXml, so no handler may outlive that call.
struct Context {
    const LintReader* reader;
    const std::string* text;
    const LineMap* lines;
    int file;
};

// Where an attribute's name stands inside its start tag; the tag's own line
// when it cannot be told.
int AttributeLine(const Context& ctx, uint32_t tagStart, uint32_t tagEnd, const char* name,
                  uint32_t* searchFrom) {
    const std::string& text = *ctx.text;
    size_t length = strlen(name);
    for (size_t at = *searchFrom; at + length <= tagEnd && at + length <= text.size(); ++at) {
        // Requires white space in front, so that "ID" is not found at the end of "SKUID".
        if (at > tagStart && !(text[at - 1] == ' ' || text[at - 1] == '\t' ||
                               text[at - 1] == '\n' || text[at - 1] == '\r'))
            continue;
        if (text.compare(at, length, name) != 0) continue;
        size_t after = at + length;
        while (after < tagEnd && (text[after] == ' ' || text[after] == '\t' ||
                                  text[after] == '\n' || text[after] == '\r'))
            ++after;
        if (after < tagEnd && text[after] == '=') {
            *searchFrom = static_cast<uint32_t>(after);
            return ctx.lines->LineOf(at);
        }
    }
    return ctx.lines->LineOf(tagStart);
}

class NodeHandler : public vorn::XMLScopeHandler {
public:
    NodeHandler(LintNode* node, const Context* ctx) : m_Node(node), m_Ctx(ctx) {}

    vorn::XMLScopeHandler* BeginChild(const char* name, const char** attrNames,
                                      const char** attrValues, uint32_t attrCount) override {
        auto child = std::make_unique<LintNode>();
        child->name = name;
        child->parent = m_Node;
        child->file = m_Ctx->file;
        uint32_t tagStart = m_Ctx->reader->GetTagStart();
        uint32_t tagEnd = m_Ctx->reader->GetPosition();
        child->line = m_Ctx->lines->LineOf(tagStart);
        // Skips the "<" and the element name, which could otherwise be taken for an attribute.
        uint32_t searchFrom = tagStart + 1 + static_cast<uint32_t>(strlen(name));
        for (uint32_t i = 0; i < attrCount; ++i) {
            int line = AttributeLine(*m_Ctx, tagStart, tagEnd, attrNames[i], &searchFrom);
            child->attributes.push_back({attrNames[i], attrValues[i], line});
        }
        // The node stays in place when the vector grows, since only its unique_ptr moves; the
        // child's handler can therefore keep the raw pointer.
        LintNode* raw = child.get();
        m_Node->children.push_back(std::move(child));
        return new NodeHandler(raw, m_Ctx);
    }
    // Handlers are created with new in BeginChild and freed here or in AbortChild; the nodes
    // belong to the tree.
    void EndChild(vorn::XMLScopeHandler* child) override { delete child; }
    void AbortChild(vorn::XMLScopeHandler* child) override { delete child; }

private:
    LintNode* m_Node;
    const Context* m_Ctx;
};

}  // namespace

bool EqualsNoCase(const std::string& a, const char* b) {
    return a.size() == strlen(b) && vorn::EqualsAsciiNoCase(a.data(), b, a.size());
}

const LintAttribute* LintNode::Find(const char* attribute) const {
    for (const LintAttribute& a : attributes)
        if (EqualsNoCase(a.name, attribute)) return &a;
    return nullptr;
}

const LintNode* LintNode::FindChild(const char* child) const {
    for (const auto& c : children)
        if (EqualsNoCase(c->name, child)) return c.get();
    return nullptr;
}

LintXmlResult ParseLintXml(const std::string& bytes, int file) {
    LintXmlResult result;
    LineMap lines(bytes);
    LintReader reader;
    Context ctx{&reader, &bytes, &lines, file};
    auto document = std::make_unique<LintNode>();
    document->name = "$";
    document->file = file;
    NodeHandler handler(document.get(), &ctx);
    if (!reader.Parse(&handler, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        result.error = reader.m_Error.empty() ? "not an XML document" : reader.m_Error;
        result.errorLine = reader.m_ErrorLine ? reader.m_ErrorLine : 1;
        return result;
    }
    result.document = std::move(document);
    return result;
}

#pragma once

#include <stdint.h>

#include "vornXML/XMLReader.h"

namespace vorn {

// Size of the reader's fixed text buffers (element names, processing targets,
// declaration values, words of character data) and of formatted messages;
// the texts themselves hold at most one byte less.
constexpr uint32_t kXmlTextBufferSize = 1024;
// Deepest element nesting the reader accepts. The tree's copy, write and
// destroy walks recurse once per level, and Windows gives the main thread a
// 1 MiB stack; setup scripts are a handful of levels deep.
constexpr int32_t kXmlMaxNesting = 1000;

// Parses XML held whole in memory and reports it to scope handlers. Each Parse
// starts afresh; only one parse may run at a time in the process, because the
// scratch storage and the last-error record are shared.
class XMLMemReader {
public:
    XMLMemReader() = default;
    XMLMemReader(const XMLMemReader&) = delete;
    XMLMemReader& operator=(const XMLMemReader&) = delete;
    virtual ~XMLMemReader() {}
    // Called once per syntax error, before the error ends the parse. `line`
    // counts from 1.
    virtual void ReportError(const char* sourceName, int32_t line, const char* message);

    // True when the document was read (or holds only whitespace); false when
    // it is not well-formed. Never throws for a syntax error.
    bool Parse(XMLScopeHandler* handler, const void* buffer, uint32_t length);

    // While a handler's BeginChild runs: the offset of the "<" of the start
    // tag being reported, and the offset just past its end. Tools that point
    // at a source line use them.
    uint32_t GetTagStart() const { return tagStart_; }
    uint32_t GetPosition() const { return position_; }

private:
    struct Scratch;
    struct Name {
        uint32_t offset;
        uint32_t length;
    };

    void ParseDocument(XMLScopeHandler* handler, bool* accepted);
    void ParseDeclaration();
    void ParseEquals(const char* what);
    int ParseOpeningQuote();
    void ParseClosingQuote(int quote);
    void SkipMisc();
    void ParseComment();
    void ParseProcessingInstruction();
    bool ElementFollows() const;
    void ParseElement(XMLScopeHandler* parent);
    bool ParseStartTag(XMLScopeHandler* parent, Name* name, XMLScopeHandler** child);
    void ParseAttributes();
    void ParseEndTag(const Name& name);
    enum ContentItem { kContentEnded, kContentRead, kChildElement };
    ContentItem ParseContentItem(XMLScopeHandler* handler);
    void ParseCData(XMLScopeHandler* handler);

    int Next();
    bool Match(const char* text, uint32_t n);
    bool SkipWhitespace();
    uint32_t ScanName() const;
    void CopyName(const Name& name, char* out) const;
    [[noreturn]] void Fail(const char* format, ...);

    int32_t line_ = 0;
    const char* sourceName_ = nullptr;
    const uint8_t* buffer_ = nullptr;
    uint32_t length_ = 0;
    uint32_t position_ = 0;
    uint32_t tagStart_ = 0;
    Scratch* scratch_ = nullptr;
};

// The process-wide record of the last syntax error. A null source name is
// stored as an empty one; texts longer than the record's buffers are cut.
void SetLastXmlError(const char* message, const char* sourceName, int32_t line);
// Returns the message; stores the source name's address and the line when the
// out pointers are not null.
const char* GetLastXmlError(const char** sourceName, int32_t* line);

}  // namespace vorn

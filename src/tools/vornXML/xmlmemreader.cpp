/*
 * Reads an XML document held in memory in one pass over position_ and turns it into handler calls.
 * Parse prepares the shared scratch storage and runs ParseDocument, which reads the prolog and
 * then the top-level elements. ParseElement keeps the open levels on a stack in the scratch:
 * ParseStartTag opens a child, ParseContentItem delivers words and CDATA, ParseEndTag checks the
 * closing tag. A syntax error goes through Fail, which reports and throws; Parse catches it,
 * aborts the open levels and returns false. Texts given to handlers lie in scratch buffers that
 * later items overwrite.
 */
#include "vornXML/XMLMemReader.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "vornSys/Allocator.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLArray.h"

namespace vorn {

namespace {

// The one exception of the program: it carries a reported syntax error from
// wherever it was found back to Parse.
struct XMLSyntaxError {};

// Separate bits, because a byte can end one kind of text and not another: "/" ends a name but is
// an ordinary byte within a word, while "<" ends both.
enum : uint8_t { kSpace = 1, kNameStop = 2, kWordStop = 4 };

struct ByteClasses {
    uint8_t of[256];
};

// Built at compile time, so that a parse during another unit's static
// initialisation sees the finished table.
constexpr ByteClasses MakeByteClasses() {
    ByteClasses t{};
    const char spaces[] = {' ', '\t', '\n', '\r'};
    for (char c : spaces) t.of[static_cast<uint8_t>(c)] = kSpace | kNameStop | kWordStop;
    const char stops[] = {'/', '<', '=', '>'};
    for (char c : stops) t.of[static_cast<uint8_t>(c)] |= kNameStop;
    t.of[static_cast<uint8_t>('<')] |= kWordStop;
    return t;
}
constexpr ByteClasses g_Classes = MakeByteClasses();

inline bool IsSpace(uint8_t c) {
    return g_Classes.of[c] & kSpace;
}

struct Entity {
    const char* name;
    uint32_t length;
    char value;
};
const Entity g_Entities[] = {
    {"quot", 4, '"'}, {"amp", 3, '&'}, {"apos", 4, '\''}, {"lt", 2, '<'}, {"gt", 2, '>'}};

// An entity name is at most 7 bytes, so a ";" is looked for in the 8 bytes
// after the "&". Decodes in place: the result is never longer.
uint32_t DecodeEntities(char* text, uint32_t length) {
    // "a&lt;b" shrinks from 6 bytes to 3. Scanning goes on behind the ";", so a decoded "&" is not
    // decoded again: "&amp;lt;" gives "&lt;". Unknown names and numeric references are copied
    // unchanged.
    uint32_t in = 0, out = 0;
    while (in < length) {
        char c = text[in++];
        if (c == '&') {
            uint32_t limit = in + 8 < length ? in + 8 : length;
            uint32_t semi = in;
            while (semi < limit && text[semi] != ';') ++semi;
            if (semi < limit && semi > in) {
                uint32_t n = semi - in;
                const Entity* hit = nullptr;
                for (const Entity& e : g_Entities)
                    if (e.length == n &&
                        EqualsAsciiNoCase(reinterpret_cast<const uint8_t*>(text + in),
                                          reinterpret_cast<const uint8_t*>(e.name), n))
                        hit = &e;
                if (hit) {
                    text[out++] = hit->value;
                    in = semi + 1;
                    continue;
                }
            }
        }
        text[out++] = c;
    }
    return out;
}

// It keeps no state, so one object can stand in for several missing children at once.
XMLDummyScopeHandler g_NullChildStandIn;

// A handler that returned no child still gets its subtree read; the calls for
// the child then go to a handler that ignores them.
inline XMLScopeHandler* Effective(XMLScopeHandler* h) {
    return h ? h : &g_NullChildStandIn;
}

struct LastError {
    char message[kXmlTextBufferSize];
    char sourceName[kXmlTextBufferSize];
    int32_t line;
};
LastError g_LastError;

// A null text is stored as an empty string; a text of 1500 bytes keeps its first 1023.
void CopyBounded(char* out, const char* text) {
    size_t n = text ? strlen(text) : 0;
    if (n > kXmlTextBufferSize - 1) n = kXmlTextBufferSize - 1;
    if (n) memcpy(out, text, n);
    out[n] = 0;
}

// Only the first `fill` bytes survive a move to a larger block. `first` must not be 0, or the
// doubling would never reach `needed`. On failure the old block and capacity stay valid.
bool GrowBytes(char** bytes, uint32_t* capacity, uint32_t fill, uint64_t needed, uint32_t first) {
    if (needed <= *capacity) return true;
    uint64_t newCapacity = *capacity ? *capacity : first;
    while (newCapacity < needed) newCapacity *= 2;
    if (newCapacity > UINT32_MAX) return false;
    char* block = static_cast<char*>(GetDefaultAllocator()->Alloc(newCapacity, 0));
    if (!block) return false;
    if (*bytes) {
        memcpy(block, *bytes, fill);
        GetDefaultAllocator()->Free(*bytes);
    }
    *bytes = block;
    *capacity = static_cast<uint32_t>(newCapacity);
    return true;
}

}  // namespace

void SetLastXmlError(const char* message, const char* sourceName, int32_t line) {
    CopyBounded(g_LastError.message, message);
    CopyBounded(g_LastError.sourceName, sourceName);
    g_LastError.line = line;
}

const char* GetLastXmlError(const char** sourceName, int32_t* line) {
    // The caller gets addresses inside the shared record, not copies, so the next SetLastXmlError
    // changes the texts behind them.
    if (sourceName) *sourceName = g_LastError.sourceName;
    if (line) *line = g_LastError.line;
    return g_LastError.message;
}

// Shared by all readers of the process and reused from element to element, so
// that reading an element allocates nothing once the buffers have grown.
struct XMLMemReader::Scratch {
    // Offsets instead of pointers, because attrText can move each time a further attribute makes
    // it grow. ParseStartTag turns them into pointers once the tag is complete.
    struct AttributeOffsets {
        uint32_t name;
        uint32_t value;
    };
    // The child is kept as the parent returned it, possibly null, and goes back to the parent in
    // that form. The name points into the source buffer, so it outlives the reuse of `text`.
    struct Level {
        XMLScopeHandler* parent;
        XMLScopeHandler* child;
        Name name;
    };
    char* attrText = nullptr;
    uint32_t attrCapacity = 0;
    uint32_t attrFill = 0;
    XMLArray<AttributeOffsets> attrIndex;
    XMLArray<const char*> attrNames;
    XMLArray<const char*> attrValues;
    char* cdata = nullptr;
    uint32_t cdataCapacity = 0;
    XMLArray<Level> open;
    // Holds the current element name or word, and the tag name for an error message; each use
    // overwrites the one before.
    char text[kXmlTextBufferSize];
};

void XMLMemReader::ReportError(const char*, int32_t, const char*) {}

bool XMLMemReader::Parse(XMLScopeHandler* handler, const void* buffer, uint32_t length) {
    line_ = 0;
    sourceName_ = nullptr;
    buffer_ = static_cast<const uint8_t*>(buffer);
    length_ = length;
    position_ = 0;

    // A document of nothing but whitespace succeeds here, before scratch storage is needed and
    // without a single handler call.
    uint32_t first = 0;
    while (first < length && IsSpace(buffer_[first])) ++first;
    if (first == length) return true;

    // Created on the first element ever read and kept for the process.
    static Scratch* s_Scratch = nullptr;
    // A failed allocation returns false without a report, so the last-error record does not
    // explain it. The next Parse tries again.
    if (!s_Scratch) {
        void* block = GetDefaultAllocator()->Alloc(sizeof(Scratch), 0);
        if (!block) return false;
        s_Scratch = new (block) Scratch;
    }
    scratch_ = s_Scratch;
    // The catch below handles only XMLSyntaxError. If a handler throws something else, its levels
    // are still on the stack when the next parse starts.
    scratch_->open.Clear();

    bool accepted = false;
    try {
        ParseDocument(handler, &accepted);
    } catch (const XMLSyntaxError&) {
        XMLArray<Scratch::Level>& open = scratch_->open;
        // Runs from the innermost level outwards, so a child is aborted before the level that
        // contains it.
        for (uint32_t i = open.GetCount(); i-- > 0;)
            Effective(open[i].parent)->AbortChild(open[i].child);
        open.Clear();
        return false;
    }
    return accepted;
}

void XMLMemReader::Fail(const char* format, ...) {
    char message[kXmlTextBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Lines are counted only here: a reported error is rare, bytes are many.
    int32_t lines = 0;
    // Counts the line feeds before position_, so callers must put position_ at the error before
    // they call Fail. Two feeds before it give line_ 2 and a reported line of 3.
    const uint8_t* p = buffer_;
    const uint8_t* end = buffer_ + position_;
    while ((p = static_cast<const uint8_t*>(memchr(p, '\n', end - p))) != nullptr) {
        ++lines;
        ++p;
    }
    line_ = lines;
    ReportError(sourceName_, lines + 1, message);
    throw XMLSyntaxError();
}

// Bytes come back as 0 to 255, so -1 cannot be confused with a byte 0xFF in the text.
int XMLMemReader::Next() {
    return position_ < length_ ? buffer_[position_++] : -1;
}

// The position moves only on success, so callers can try one text after another at the same place.
// Letters match in either case. Comparing the remaining length avoids a sum that could wrap.
bool XMLMemReader::Match(const char* text, uint32_t n) {
    if (length_ - position_ < n ||
        !EqualsAsciiNoCase(buffer_ + position_, reinterpret_cast<const uint8_t*>(text), n))
        return false;
    position_ += n;
    return true;
}

// The result tells whether there was any whitespace; ParseAttributes relies on it to demand a
// separator before each attribute.
bool XMLMemReader::SkipWhitespace() {
    uint32_t start = position_;
    while (position_ < length_ && IsSpace(buffer_[position_])) ++position_;
    return position_ != start;
}

// Leaves position_ alone and sets no length limit. Callers advance by the result themselves, and
// must check it before copying into a fixed buffer.
uint32_t XMLMemReader::ScanName() const {
    uint32_t end = position_;
    while (end < length_ && !(g_Classes.of[buffer_[end]] & kNameStop)) ++end;
    return end - position_;
}

// The length must be at most 1023, since `out` is a buffer of kXmlTextBufferSize bytes and the
// terminator needs the last one.
void XMLMemReader::CopyName(const Name& name, char* out) const {
    memcpy(out, buffer_ + name.offset, name.length);
    out[name.length] = 0;
}

void XMLMemReader::ParseDocument(XMLScopeHandler* handler, bool* accepted) {
    // Must come before SkipMisc, which takes "<?" as a processing instruction and rejects the
    // target "xml". The declaration is therefore accepted only at the very first byte.
    if (Match("<?xml", 5)) ParseDeclaration();
    SkipMisc();
    if (Match("<!DOCTYPE", 9)) Fail("<!DOCTYPE...> is not supported!\n");
    if (position_ == length_) {
        *accepted = true;
        return;
    }
    // A missing first element is a refusal without a report.
    if (!ElementFollows()) return;
    // More than one top-level element is accepted; they are all reported to the same handler.
    do {
        ParseElement(handler);
        SkipMisc();
    } while (ElementFollows());
    *accepted = true;
}

// The order is fixed: version is required, then encoding and standalone may follow. The values are
// checked for form and then dropped, so a named encoding does not change how the bytes are read.
void XMLMemReader::ParseDeclaration() {
    if (!SkipWhitespace()) Fail("version info expected\n");
    if (!Match("version", 7)) Fail("'version' expected\n");
    ParseEquals("'version'");
    int quote = ParseOpeningQuote();
    uint32_t start = position_;
    while (position_ < length_) {
        uint8_t c = buffer_[position_];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == ':' || c == '-'))
            break;
        ++position_;
    }
    if (position_ == start) Fail("version number expected\n");
    if (position_ - start > kXmlTextBufferSize - 1)
        Fail("version number longer than %u bytes\n", kXmlTextBufferSize - 1);
    ParseClosingQuote(quote);

    SkipWhitespace();
    if (Match("encoding", 8)) {
        ParseEquals("'encoding'");
        quote = ParseOpeningQuote();
        start = position_;
        while (position_ < length_) {
            uint8_t c = buffer_[position_];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '.' || c == '-'))
                break;
            ++position_;
        }
        if (position_ == start) Fail("encoding name expected\n");
        if (position_ - start > kXmlTextBufferSize - 1)
            Fail("encoding name longer than %u bytes\n", kXmlTextBufferSize - 1);
        ParseClosingQuote(quote);
    }

    SkipWhitespace();
    if (Match("standalone", 10)) {
        ParseEquals("'standalone'");
        quote = ParseOpeningQuote();
        if (!Match("yes", 3) && !Match("no", 2)) Fail("yes or no expected after standalone=\n");
        ParseClosingQuote(quote);
    }

    SkipWhitespace();
    if (!Match("?>", 2)) Fail("?> expected to close <?xml\n");
}

void XMLMemReader::ParseEquals(const char* what) {
    SkipWhitespace();
    if (!Match("=", 1)) Fail("'=' expected after %s\n", what);
    SkipWhitespace();
}

// The error lies at the byte that was read, not after it: stepping back
// keeps a wrong line feed out of the line count.
int XMLMemReader::ParseOpeningQuote() {
    int c = Next();
    if (c != '"' && c != '\'') {
        if (c >= 0) --position_;
        Fail("' or \" expected\n");
    }
    return c;
}

void XMLMemReader::ParseClosingQuote(int quote) {
    int c = Next();
    if (c != quote) {
        if (c >= 0) --position_;
        Fail("'%c' expected\n", quote);
    }
}

void XMLMemReader::SkipMisc() {
    for (;;) {
        // Whitespace, comments and instructions may alternate freely, so the loop ends only when
        // none of them is found at the position.
        if (SkipWhitespace()) continue;
        if (Match("<!--", 4))
            ParseComment();
        else if (Match("<?", 2))
            ParseProcessingInstruction();
        else
            return;
    }
}

void XMLMemReader::ParseComment() {
    for (;;) {
        // Jumps from dash to dash. In "a-b" the byte after the dash is not another dash, so the
        // search goes on; two dashes must be followed by ">" at once.
        const void* dash = memchr(buffer_ + position_, '-', length_ - position_);
        if (!dash) {
            // Moving to the end before failing makes the report name the last line instead of the
            // line where the search began.
            position_ = length_;
            Fail("EOF while reading comment\n");
        }
        position_ = static_cast<uint32_t>(static_cast<const uint8_t*>(dash) - buffer_) + 1;
        int c = Next();
        if (c < 0) Fail("EOF while reading comment after -\n");
        if (c == '-') {
            int after = Next();
            if (after != '>') {
                if (after >= 0) --position_;  // the wrong byte itself may be a line feed
                Fail("'--' is illegal unless terminated by '>'\n");
            }
            return;
        }
    }
}

void XMLMemReader::ParseProcessingInstruction() {
    uint32_t n = ScanName();
    if (n == 0) Fail("processing target name expected\n");
    if (n > kXmlTextBufferSize - 1)
        Fail("processing target name longer than %u bytes\n", kXmlTextBufferSize - 1);
    if (n == 3 &&
        EqualsAsciiNoCase(buffer_ + position_, reinterpret_cast<const uint8_t*>("xml"), 3))
        Fail("reserved processing instruction 'xml' (only valid in prolog)\n");
    position_ += n;
    for (;;) {
        int c = Next();
        if (c < 0) Fail("end of file while reading processing instruction\n");
        if (c == '?' && position_ < length_ && buffer_[position_] == '>') {
            ++position_;
            return;
        }
    }
}

// An end tag does not count, because "/" is a name stop, and neither does "<" followed by a space.
// The test moves nothing, so ParseStartTag still finds the "<".
bool XMLMemReader::ElementFollows() const {
    return position_ + 1 < length_ && buffer_[position_] == '<' &&
           !(g_Classes.of[buffer_[position_ + 1]] & kNameStop);
}

// Elements are read with an explicit stack of open levels rather than by
// recursion, so deep documents cost heap, not stack, and an error can give
// every open level its AbortChild, innermost first.
void XMLMemReader::ParseElement(XMLScopeHandler* parent) {
    XMLArray<Scratch::Level>& open = scratch_->open;
    Name name;
    XMLScopeHandler* child;
    if (!ParseStartTag(parent, &name, &child)) return;
    // This cannot run out of memory: ParseStartTag reserved the room before it called BeginChild.
    open.Append({parent, child, name});
    while (open.GetCount()) {
        XMLScopeHandler* handler = Effective(open[open.GetCount() - 1].child);
        bool descended = false;
        for (ContentItem item; (item = ParseContentItem(handler)) != kContentEnded;) {
            // An empty-element tag returns false here because it is already closed, so reading
            // goes on with the same handler. Otherwise the new level is pushed and the outer loop
            // continues inside it.
            if (item == kChildElement && ParseStartTag(handler, &name, &child)) {
                open.Append({handler, child, name});
                descended = true;
                break;
            }
        }
        if (descended) continue;
        // Copied because the slot is given up below. The end tag is checked while the level is
        // still on the stack, so a mismatch gets it AbortChild; once popped it gets End and
        // EndChild instead.
        Scratch::Level ended = open[open.GetCount() - 1];
        ParseEndTag(ended.name);
        open.SetCount(open.GetCount() - 1);
        Effective(ended.child)->End();
        Effective(ended.parent)->EndChild(ended.child);
    }
}

// Reads "<name attributes" up to ">" or "/>" and opens the child. Returns
// false for an empty-element tag, which is then already closed.
bool XMLMemReader::ParseStartTag(XMLScopeHandler* parent, Name* name, XMLScopeHandler** child) {
    Scratch& s = *scratch_;
    tagStart_ = position_;
    // The caller has checked with ElementFollows that a "<" and a name byte are here, so the name
    // cannot be empty.
    ++position_;  // "<"
    name->offset = position_;
    name->length = ScanName();
    if (name->length > kXmlTextBufferSize - 1)
        Fail("element name longer than %u bytes\n", kXmlTextBufferSize - 1);
    position_ += name->length;
    // The count does not include this element: with 1000 levels open, one more fails, even as an
    // empty-element tag.
    if (s.open.GetCount() >= static_cast<uint32_t>(kXmlMaxNesting))
        Fail("elements nested deeper than %d levels\n", kXmlMaxNesting);

    ParseAttributes();
    bool empty;
    if (Match("/>", 2))
        empty = true;
    else if (Match(">", 1))
        empty = false;
    else {
        CopyName(*name, s.text);
        Fail("error closing tag <%s>\n", s.text);
    }

    uint32_t count = s.attrIndex.GetCount();
    // Reserved before the child exists, so that no handler can be lost to a
    // failed allocation afterwards.
    if (!s.attrNames.Reserve(count + 1, 16) || !s.attrValues.Reserve(count + 1, 16) ||
        !s.open.Reserve(s.open.GetCount() + 1, 16))
        Fail("out of memory\n");
    // attrText no longer grows for this tag, so addresses into it stay valid through BeginChild.
    // Reserving count + 1 also makes both arrays non-null for an element without attributes.
    for (uint32_t i = 0; i < count; ++i) {
        s.attrNames[i] = s.attrText + s.attrIndex[i].name;
        s.attrValues[i] = s.attrText + s.attrIndex[i].value;
    }
    s.attrIndex.Clear();
    CopyName(*name, s.text);
    *child = Effective(parent)->BeginChild(s.text, s.attrNames.GetItems(), s.attrValues.GetItems(),
                                           count);
    Effective(*child)->Begin();
    // An empty element gets the same calls as any other, but all of them here, so it never enters
    // the stack of open levels.
    if (empty) {
        Effective(*child)->End();
        Effective(parent)->EndChild(*child);
        return false;
    }
    return true;
}

void XMLMemReader::ParseAttributes() {
    Scratch& s = *scratch_;
    s.attrFill = 0;
    s.attrIndex.Clear();
    // Without whitespace there is no further attribute: in a="1"b="2" the loop ends at b, and
    // ParseStartTag then fails because neither ">" nor "/>" follows.
    while (SkipWhitespace()) {
        uint32_t nameStart = position_;
        uint32_t nameLength = ScanName();
        // This is the usual way out after trailing whitespace, with position_ at the ">" or "/>"
        // that ParseStartTag expects.
        if (nameLength == 0) return;
        position_ += nameLength;
        SkipWhitespace();
        if (!Match("=", 1)) {
            char what[kXmlTextBufferSize];
            // The name in the source has no terminator, so the precision bounds the read; snprintf
            // cuts a name too long for the buffer.
            snprintf(what, sizeof what, "attribute '%.*s'", static_cast<int>(nameLength),
                     reinterpret_cast<const char*>(buffer_ + nameStart));
            Fail("'=' expected after %s\n", what);
        }
        SkipWhitespace();
        int quote = Next();
        if (quote != '"' && quote != '\'') {
            if (quote >= 0) --position_;
            Fail("attribute value should start with \" or '\n");
        }
        const uint8_t* valueStart = buffer_ + position_;
        // Only the same quote ends the value, so the other quote, line feeds and ">" may all stand
        // inside it.
        const uint8_t* close =
            static_cast<const uint8_t*>(memchr(valueStart, quote, length_ - position_));
        if (!close) {
            position_ = length_;
            Fail("EOF while parsing attribute\n");
        }
        uint32_t valueLength = static_cast<uint32_t>(close - valueStart);
        // The 2 extra bytes are the terminators of name and value. The raw value length is enough,
        // because dropping NUL bytes and decoding entities only shorten it.
        if (!GrowBytes(&s.attrText, &s.attrCapacity, s.attrFill,
                       static_cast<uint64_t>(s.attrFill) + nameLength + valueLength + 2, 1024) ||
            !s.attrIndex.Append({s.attrFill, s.attrFill + nameLength + 1}, 16))
            Fail("out of memory\n");
        char* out = s.attrText + s.attrFill;
        memcpy(out, buffer_ + nameStart, nameLength);
        out[nameLength] = 0;
        out += nameLength + 1;
        // NUL bytes would cut the value short, so they are dropped.
        uint32_t n = 0;
        const uint8_t* nul = static_cast<const uint8_t*>(memchr(valueStart, 0, valueLength));
        if (!nul) {
            memcpy(out, valueStart, valueLength);
            n = valueLength;
        } else {
            for (uint32_t i = 0; i < valueLength; ++i)
                if (valueStart[i]) out[n++] = static_cast<char>(valueStart[i]);
        }
        if (memchr(out, '&', n)) n = DecodeEntities(out, n);
        out[n] = 0;
        // For id="7" as the first attribute the name lies at offset 0 and the value at 3, and the
        // fill becomes 5.
        s.attrFill += nameLength + 1 + n + 1;
        position_ += valueLength + 1;
    }
}

void XMLMemReader::ParseEndTag(const Name& name) {
    char* text = scratch_->text;
    if (!Match("</", 2)) {
        CopyName(name, text);
        Fail("end tag expected to close <%s>\n", text);
    }
    // Compares with the start tag's own bytes, ignoring ASCII case, so "Item" can be closed by
    // "ITEM". A longer name such as "ab" for "a" passes here but fails at the ">" test below.
    if (length_ - position_ < name.length ||
        !EqualsAsciiNoCase(buffer_ + position_, buffer_ + name.offset, name.length)) {
        CopyName(name, text);
        Fail("mismatching end tag for tag <%s>\n", text);
    }
    position_ += name.length;
    SkipWhitespace();
    if (!Match(">", 1)) Fail("> expected in closing tag\n");
}

// Reads one piece of content: a word, a CDATA section, a comment or a
// processing instruction. A child element is only recognised, not read.
XMLMemReader::ContentItem XMLMemReader::ParseContentItem(XMLScopeHandler* handler) {
    SkipWhitespace();
    // The end of the input also counts as the end of the content; ParseEndTag then reports the
    // missing end tag.
    if (position_ >= length_) return kContentEnded;
    if (buffer_[position_] != '<') {
        // Whitespace between words is not delivered: "two words" reaches the handler as two Data
        // calls, and it has to put separators back itself.
        uint32_t end = position_;
        while (end < length_ && !(g_Classes.of[buffer_[end]] & kWordStop)) ++end;
        uint32_t n = end - position_;
        if (n > kXmlTextBufferSize - 1)
            Fail("word of character data longer than %u bytes\n", kXmlTextBufferSize - 1);
        char* text = scratch_->text;
        memcpy(text, buffer_ + position_, n);
        text[n] = 0;
        position_ = end;
        handler->Data(text);
        return kContentRead;
    }
    if (Match("<![CDATA[", 9)) {
        ParseCData(handler);
        return kContentRead;
    }
    if (Match("<?", 2)) {
        ParseProcessingInstruction();
        return kContentRead;
    }
    if (Match("<!--", 4)) {
        ParseComment();
        return kContentRead;
    }
    // For an end tag nothing is consumed, so that ParseEndTag can read it from its "<".
    return ElementFollows() ? kChildElement : kContentEnded;
}

void XMLMemReader::ParseCData(XMLScopeHandler* handler) {
    Scratch& s = *scratch_;
    uint32_t start = position_;
    const uint8_t* p = buffer_ + start;
    const uint8_t* end = buffer_ + length_;
    for (;;) {
        p = static_cast<const uint8_t*>(memchr(p, ']', end - p));
        // The length test comes first so that p[1] and p[2] below stay inside the buffer.
        if (!p || end - p < 3) {
            position_ = length_;
            Fail("invalid CDATA that contains EOF\n");
        }
        if (p[1] == ']' && p[2] == '>') break;
        // Advances one byte only, because brackets may belong to the content: for "]]]>" the first
        // "]" does not match, the second does, and the text is "]".
        ++p;
    }
    uint32_t n = static_cast<uint32_t>(p - (buffer_ + start));
    // The fill is given as 0 because the previous section's text need not be carried over; the
    // extra byte is for the terminator.
    if (!GrowBytes(&s.cdata, &s.cdataCapacity, 0, static_cast<uint64_t>(n) + 1, 1024))
        Fail("out of memory\n");
    memcpy(s.cdata, buffer_ + start, n);
    s.cdata[n] = 0;
    // The 3 skips the closing "]]>". The position is moved before the handler is called.
    position_ = start + n + 3;
    handler->Data(s.cdata);
}

}  // namespace vorn

/*
 * Parses short XML texts and compares the exact sequence of handler calls, error messages and line
 * numbers with tables. Handlers write each call to one shared log, and a reader subclass catches
 * the error reports. A helper joins the two for a single parse and checks that child handlers were
 * handed back, and the table tests go through it. Further tests keep one reader over several
 * parses, use handlers that return no child, or call the cached data handler and the last error
 * record directly, with no parse at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "XMLTestSupport.h"
#include "vornXML/XMLMemReader.h"

namespace {

// Logs every call with the element it belongs to, and checks that each child
// handler is handed back exactly once (EndChild or AbortChild).
class Recorder : public vorn::XMLScopeHandler {
public:
    // The log and the list are borrowed and passed on to each child, so both must outlive the
    // whole tree of recorders.
    Recorder(std::string name, std::string* log, std::vector<std::unique_ptr<Recorder>>* all)
        : name_(std::move(name)), log_(log), all_(all) {}

    // Logged by the parent as parent>child, followed by the attributes in the order given,
    // duplicates included. Names and values are parallel arrays of count entries.
    XMLScopeHandler* BeginChild(const char* name, const char** names, const char** values,
                                uint32_t count) override {
        *log_ += "BeginChild(" + name_ + ">" + name;
        for (uint32_t i = 0; i < count; ++i) *log_ += std::string(" ") + names[i] + "=" + values[i];
        *log_ += ") ";
        // The shared list owns the child, so its counter can still be read after the parse. Each
        // recorder is allocated separately, which keeps the returned pointer valid when the vector
        // grows.
        all_->push_back(std::make_unique<Recorder>(name, log_, all_));
        return all_->back().get();
    }
    void EndChild(XMLScopeHandler* child) override { Hand(child, "EndChild"); }
    void AbortChild(XMLScopeHandler* child) override { Hand(child, "AbortChild"); }
    void Begin() override { *log_ += "Begin(" + name_ + ") "; }
    void Data(const char* text) override { *log_ += "Data(" + name_ + ":" + text + ") "; }
    void End() override { *log_ += "End(" + name_ + ") "; }

    // Counted by the parent's EndChild or AbortChild, not by the child's own End, which is not
    // called when a parse is aborted.
    int handedBack = 0;

private:
    // The cast holds because BeginChild returns nothing but recorders. The entry reads
    // parent<child, the mirror of parent>child in BeginChild.
    void Hand(XMLScopeHandler* child, const char* what) {
        Recorder* r = static_cast<Recorder*>(child);
        ++r->handedBack;
        *log_ += std::string(what) + "(" + name_ + "<" + r->name_ + ") ";
    }
    std::string name_;
    std::string* log_;
    std::vector<std::unique_ptr<Recorder>>* all_;
};

// Takes the place of the reader's error output, so that a test can see how often an error was
// reported and with what. The counter runs on over several parses with the same object.
class CountingReader : public vorn::XMLMemReader {
public:
    void ReportError(const char* source, int32_t line, const char* message) override {
        ++reports;
        lastLine = line;
        // The text is copied into a string, so it can be checked after the parse whatever becomes
        // of the reader's own buffer.
        lastMessage = message;
        lastSourceWasNull = source == nullptr;
    }
    int reports = 0;
    int32_t lastLine = 0;
    std::string lastMessage;
    bool lastSourceWasNull = false;
};

struct Outcome {
    bool ok;
    std::string log;
    int reports;
    std::string message;
    int32_t line;
};

// Runs one parse with a fresh reader, log and handler list, so cases cannot affect each other. The
// top handler "#" stands for the document itself.
Outcome Read(const std::string& text) {
    std::string log;
    std::vector<std::unique_ptr<Recorder>> all;
    Recorder top("#", &log, &all);
    CountingReader reader;
    Outcome run;
    run.ok = reader.Parse(&top, text.data(), static_cast<uint32_t>(text.size()));
    // The top handler is not in this list: it is passed in by the caller and no parent hands it
    // back, so its count must stay 0.
    for (const auto& r : all)
        EXPECT_EQ(r->handedBack, 1) << "a child handler was not handed back exactly once";
    EXPECT_EQ(top.handedBack, 0);
    // Parse was given no source name, so a report must carry null for it. Without a report the
    // flag says nothing.
    if (reader.reports) {
        EXPECT_TRUE(reader.lastSourceWasNull);
    }
    run.log = log;
    run.reports = reader.reports;
    run.message = reader.lastMessage;
    run.line = reader.lastLine;
    return run;
}

struct CallCase {
    const char* input;
    const char* log;
};

// Call order, data words, CDATA and attribute handling on accepted documents.
TEST(XMLReader, ReportsCallsInDocumentOrder) {
    // Input after the root may end the parse without an error: "<a/>junk<b/>" succeeds and b is
    // not seen. Tag names keep their case but match without regard to it. Entities are replaced in
    // attribute values, where &lt; becomes <, while character data keeps &amp; as written.
    // Numeric, unknown and unterminated references stay as they are.
    const CallCase cases[] = {
        {"", ""},
        {" \t\r\n ", ""},
        {"<a/>", "BeginChild(#>a) Begin(a) End(a) EndChild(#<a) "},
        {"<a x='1' y=\"2\" x='3'></a>",
         "BeginChild(#>a x=1 y=2 x=3) Begin(a) End(a) EndChild(#<a) "},
        {"<a>x  y\n z</a>",
         "BeginChild(#>a) Begin(a) Data(a:x) Data(a:y) Data(a:z) End(a) "
         "EndChild(#<a) "},
        {"<a><![CDATA[ p < q ]]></a>",
         "BeginChild(#>a) Begin(a) Data(a: p < q ) End(a) EndChild(#<a) "},
        {"<a><![CDATA[x]]]></a>", "BeginChild(#>a) Begin(a) Data(a:x]) End(a) EndChild(#<a) "},
        {"<a><![CDATA[]]></a>", "BeginChild(#>a) Begin(a) Data(a:) End(a) EndChild(#<a) "},
        {"<a>w&amp;x>y<b k='v'/>z</a>",
         "BeginChild(#>a) Begin(a) Data(a:w&amp;x>y) BeginChild(a>b k=v) Begin(b) End(b) "
         "EndChild(a<b) Data(a:z) End(a) EndChild(#<a) "},
        {"<a/><b/>",
         "BeginChild(#>a) Begin(a) End(a) EndChild(#<a) BeginChild(#>b) Begin(b) "
         "End(b) EndChild(#<b) "},
        {"<a/>junk<b/>", "BeginChild(#>a) Begin(a) End(a) EndChild(#<a) "},
        {"<a/></x>", "BeginChild(#>a) Begin(a) End(a) EndChild(#<a) "},
        {"<Tag></TAG>", "BeginChild(#>Tag) Begin(Tag) End(Tag) EndChild(#<Tag) "},
        {"<a></a >", "BeginChild(#>a) Begin(a) End(a) EndChild(#<a) "},
        {"<a><?pi ?><!-- c - d --></a>", "BeginChild(#>a) Begin(a) End(a) EndChild(#<a) "},
        {"<a><?pi ?"
         "?></a>",
         "BeginChild(#>a) Begin(a) End(a) EndChild(#<a) "},
        {"<a>\xff\xfe</a>", "BeginChild(#>a) Begin(a) Data(a:\xff\xfe) End(a) EndChild(#<a) "},
        {"<a b = '1'\n c\t=\"x<y\n'\"/>",
         "BeginChild(#>a b=1 c=x<y\n') Begin(a) End(a) EndChild(#<a) "},
        {"<?XML VERSION='1.0' Encoding=\"utf-8\" STANDALONE='YES' ?><!--x--><?p ?><r/>",
         "BeginChild(#>r) Begin(r) End(r) EndChild(#<r) "},
        {"<?xml version='1.0'?>", ""},
        {"<!-- only a comment -->", ""},
        {"<a b='&lt;&AMP;&#65;&zz;&;&quot&apos;&gt;&toolongname;'/>",
         "BeginChild(#>a b=<&&#65;&zz;&;&quot'>&toolongname;) Begin(a) End(a) EndChild(#<a) "},
    };
    for (const CallCase& c : cases) {
        Outcome run = Read(c.input);
        EXPECT_TRUE(run.ok) << c.input;
        EXPECT_EQ(run.reports, 0) << c.input;
        EXPECT_EQ(run.log, c.log) << c.input;
    }
    // The explicit length is needed because the text holds zero bytes. It counts the 18 characters
    // and the terminator of the literal, so a zero byte also follows the root. The attribute drops
    // its zero and becomes xy, while the data word shows just p.
    Outcome nul = Read(std::string("<a b='x\0y'>p\0q</a>", 19));
    EXPECT_TRUE(nul.ok);
    EXPECT_EQ(nul.log, "BeginChild(#>a b=xy) Begin(a) Data(a:p) End(a) EndChild(#<a) ");
}

// Parse can return false without a report, so a caller must not wait for ReportError to learn of a
// failure. A byte order mark before the root is among these inputs. Empty or blank text is
// different: it is accepted above.
TEST(XMLReader, RefusesWithoutReportWhenNoElementFollows) {
    for (const char* input : {"\xEF\xBB\xBF<a/>", "text", "< a/>", "<", "<?xml version='1'?>x"}) {
        Outcome run = Read(input);
        EXPECT_FALSE(run.ok) << input;
        EXPECT_EQ(run.reports, 0) << input;
        EXPECT_EQ(run.log, "") << input;
    }
}

struct ErrorCase {
    const char* input;
    const char* message;
    int32_t line;
};

TEST(XMLReader, ReportsEachSyntaxErrorOnceWithItsLine) {
    const ErrorCase cases[] = {
        {"<?xml?><a/>", "version info expected\n", 1},
        {"<?xml ver='1'?>", "'version' expected\n", 1},
        {"<?xml version '1'?>", "'=' expected after 'version'\n", 1},
        {"<?xml version=1?>", "' or \" expected\n", 1},
        {"<?xml version=''?>", "version number expected\n", 1},
        {"<?xml version='1.0\"?>", "''' expected\n", 1},
        {"<?xml version='1'\nencoding 'x'?>", "'=' expected after 'encoding'\n", 2},
        {"<?xml version='1' encoding='?'?>", "encoding name expected\n", 1},
        {"<?xml version='1' standalone:'no'?>", "'=' expected after 'standalone'\n", 1},
        {"<?xml version='1' standalone='maybe'?>", "yes or no expected after standalone=\n", 1},
        {"<?xml version='1' x?>", "?> expected to close <?xml\n", 1},
        {"<!DOCTYPE x><x/>", "<!DOCTYPE...> is not supported!\n", 1},
        {"<a><!-- x", "EOF while reading comment\n", 1},
        {"<a><!-- x -", "EOF while reading comment after -\n", 1},
        {"<a><!-- x -- y --></a>", "'--' is illegal unless terminated by '>'\n", 1},
        // The wrong byte is itself a line feed: the error is on the line
        // that it ends, not on the next one.
        {"<?xml version='1\n'?>", "''' expected\n", 1},
        {"<?xml version='1' encoding='x\n'?>", "''' expected\n", 1},
        {"<a><!-- x --\n--></a>", "'--' is illegal unless terminated by '>'\n", 1},
        {"<a>\n<!-- x --\n--></a>", "'--' is illegal unless terminated by '>'\n", 2},
        {"<a><? x?></a>", "processing target name expected\n", 1},
        {" <?xml version='1.0'?><a/>",
         "reserved processing instruction 'xml' (only valid in prolog)\n", 1},
        {"<a>\n<?XmL x?></a>", "reserved processing instruction 'xml' (only valid in prolog)\n", 2},
        {"<a><?pi?></a>", "end of file while reading processing instruction\n", 1},
        {"<a b=1/>", "attribute value should start with \" or '\n", 1},
        {"<a b\n\n/>", "'=' expected after attribute 'b'\n", 3},
        {"<a b='1", "EOF while parsing attribute\n", 1},
        {"<a x='1'y='2'/>", "error closing tag <a>\n", 1},
        {"<a", "error closing tag <a>\n", 1},
        {"<a>text", "end tag expected to close <a>\n", 1},
        {"<a>< b/></a>", "end tag expected to close <a>\n", 1},
        {"<a></b>", "mismatching end tag for tag <a>\n", 1},
        {"<a></ab>", "> expected in closing tag\n", 1},
        {"<a><![CDATA[ x ]]", "invalid CDATA that contains EOF\n", 1},
        {"<a\n b='1'>\n\n\n</c>", "mismatching end tag for tag <a>\n", 5},
        {"<a>\r\n<b>\r\n</a>", "mismatching end tag for tag <b>\n", 3},
    };
    for (const ErrorCase& c : cases) {
        Outcome run = Read(c.input);
        EXPECT_FALSE(run.ok) << c.input;
        // Exactly one report, even when several elements are open and each level has to be left.
        EXPECT_EQ(run.reports, 1) << c.input;
        EXPECT_EQ(run.message, c.message) << c.input;
        EXPECT_EQ(run.line, c.line) << c.input;
    }
}

TEST(XMLReader, AbortsEveryOpenLevelInnermostFirst) {
    // When </r> meets the open e, the levels e, a and r are still open and are aborted in that
    // order, none of them getting End. The elements b, c and d were complete and keep their normal
    // End and EndChild. The word "oops" had been delivered before the error was found.
    Outcome run = Read("<r><a><b>w</b><c x='1'><d/></c><e>oops</r>");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.message, "mismatching end tag for tag <e>\n");
    EXPECT_EQ(run.log,
              "BeginChild(#>r) Begin(r) BeginChild(r>a) Begin(a) BeginChild(a>b) Begin(b) "
              "Data(b:w) End(b) EndChild(a<b) BeginChild(a>c x=1) Begin(c) BeginChild(c>d) "
              "Begin(d) End(d) EndChild(c<d) End(c) EndChild(a<c) BeginChild(a>e) Begin(e) "
              "Data(e:oops) AbortChild(a<e) AbortChild(r<a) AbortChild(#<r) ");
}

TEST(XMLReader, StartsAfreshOnEachParse) {
    CountingReader reader;
    std::string log;
    std::vector<std::unique_ptr<Recorder>> all;
    // One reader and one top handler serve all three parses, so any state left over from a failed
    // parse would show in the next.
    Recorder top("#", &log, &all);
    const std::string bad = "<a>\n\n<b></a>";
    EXPECT_FALSE(reader.Parse(&top, bad.data(), static_cast<uint32_t>(bad.size())));
    EXPECT_EQ(reader.lastLine, 3);
    const std::string good = "<c>\n</c>";
    // Drops the calls of the failed parse, so that the log below holds the second document alone.
    // The recorders in the list stay alive.
    log.clear();
    EXPECT_TRUE(reader.Parse(&top, good.data(), static_cast<uint32_t>(good.size())));
    EXPECT_EQ(log, "BeginChild(#>c) Begin(c) End(c) EndChild(#<c) ");
    const std::string bad2 = "<d>\n<e x=></d>";
    EXPECT_FALSE(reader.Parse(&top, bad2.data(), static_cast<uint32_t>(bad2.size())));
    // The faulty attribute is on the second line of its own text. A count carried on from the
    // earlier parses would be higher.
    EXPECT_EQ(reader.lastLine, 2);
    // Two failed parses give two reports; the good one between them adds none.
    EXPECT_EQ(reader.reports, 2);
}

// Handlers that keep nothing: the dummy swallows a subtree, and a handler
// that returns no child still gets the rest of the document.
class NullChildren : public vorn::XMLScopeHandler {
public:
    XMLScopeHandler* BeginChild(const char*, const char**, const char**, uint32_t) override {
        ++begun;
        return nullptr;
    }
    // Counts just the calls that hand back null, the same value that BeginChild returned.
    void EndChild(XMLScopeHandler* child) override { ended += child == nullptr; }
    void AbortChild(XMLScopeHandler*) override { ++aborted; }
    int begun = 0, ended = 0, aborted = 0;
};

TEST(XMLReader, ToleratesHandlersThatKeepNothing) {
    const std::string text = "<a><b>x<c/></b></a><d/>";
    vorn::XMLDummyScopeHandler dummy;
    vorn::XMLMemReader reader;
    EXPECT_TRUE(reader.Parse(&dummy, text.data(), static_cast<uint32_t>(text.size())));
    NullChildren top;
    EXPECT_TRUE(reader.Parse(&top, text.data(), static_cast<uint32_t>(text.size())));
    // The two are a and d. The elements b and c lie inside a, which has no handler, so their calls
    // reach nobody.
    EXPECT_EQ(top.begun, 2);
    EXPECT_EQ(top.ended, 2);
    const std::string bad = "<a><b></a>";
    EXPECT_FALSE(reader.Parse(&top, bad.data(), static_cast<uint32_t>(bad.size())));
    // Of the two open elements, a is aborted on the top handler. The inner b has no parent handler
    // to receive the call.
    EXPECT_EQ(top.aborted, 1);
}

// Collects what CachedData receives.
class Cached : public vorn::XMLCachedDataHandler {
public:
    XMLScopeHandler* BeginChild(const char*, const char**, const char**, uint32_t) override {
        return this;
    }
    void EndChild(XMLScopeHandler*) override {}
    void AbortChild(XMLScopeHandler*) override {}
    // Each piece is followed by a bar, so an empty piece stays visible as two bars in a row. The
    // pieces are copied during the call.
    void CachedData(const char** pieces, uint32_t count) override {
        std::string batch;
        for (uint32_t i = 0; i < count; ++i) batch += std::string(pieces[i]) + "|";
        batches.push_back(batch);
    }
    std::vector<std::string> batches;
};

// Data and End are called by hand, as the reader would do. Pieces are held until End passes them
// on as one batch, and the next Data starts a new one.
TEST(XMLReader, CachedDataDeliversPiecesInOrderOncePerEnd) {
    Cached handler;
    handler.Data("one");
    // Splitting into words is the reader's work: a text with a space that arrives in one call
    // stays one piece.
    handler.Data("two words");
    handler.Data("");
    handler.Data("three");
    handler.End();
    handler.End();  // nothing left: no call
    handler.Data("again");
    handler.End();
    handler.Data("left over");  // freed by the destructor (checked by the leak sanitizer)
    ASSERT_EQ(handler.batches.size(), 2u);
    EXPECT_EQ(handler.batches[0], "one|two words||three|");
    EXPECT_EQ(handler.batches[1], "again|");
}

// The record is shared by the whole program and each call replaces it. Both out parameters of
// GetLastXmlError may be null when the caller does not want them.
TEST(XMLReader, LastErrorRecordCopiesAndCuts) {
    vorn::SetLastXmlError("boom\n", "file.xml", 42);
    const char* source = nullptr;
    int32_t line = 0;
    EXPECT_STREQ(vorn::GetLastXmlError(&source, &line), "boom\n");
    EXPECT_STREQ(source, "file.xml");
    EXPECT_EQ(line, 42);
    std::string huge(5000, 'm');
    vorn::SetLastXmlError(huge.c_str(), nullptr, 7);
    // Of the 5000 characters 1023 are kept. The result goes into a string so that its full length
    // is compared.
    EXPECT_EQ(std::string(vorn::GetLastXmlError(&source, nullptr)), std::string(1023, 'm'));
    // A null source is stored as an empty text, so the getter does not return null here, and
    // "file.xml" from the first record is gone.
    EXPECT_STREQ(source, "");
    EXPECT_STREQ(vorn::GetLastXmlError(nullptr, &line), std::string(1023, 'm').c_str());
    EXPECT_EQ(line, 7);
}

}  // namespace

/*
 * Compares the writer's output with exact texts, then checks how it behaves when its target
 * refuses data. Input is parsed first and the first top-level element is written, so a wrong
 * result can come from the reader as well. Layout and failure tests write to streams in memory,
 * and the last test goes through a FILE and expects the same bytes as WriteNode gives.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <memory>
#include <string>

#include "XMLTestSupport.h"

using xmltest::Parse;
using xmltest::WriteNode;

namespace {

struct WriteCase {
    const char* input;
    int level;
    bool compact;
    const char* output;
};

TEST(XMLWriter, WritesTheDocumentedLayout) {
    // Each level indents by two spaces. In the wide layout every attribute after the first gets
    // its own line under the first one: "<app " is five characters, so k is set in by five spaces.
    // The compact layout keeps attributes on one line but still breaks between children. Data is
    // put in CDATA only if it holds whitespace or "<", and where an element has children they are
    // written before its data.
    const WriteCase cases[] = {
        {"<app b='1' k='x&lt;y'/>", 0, false, "<app b = \"1\"\n     k = \"x&lt;y\"/>\n"},
        {"<app b='1' k='x&lt;y'/>", 0, true, "<app b=\"1\" k=\"x&lt;y\"/>\n"},
        {"<e z='1' A='2'/>", 1, false, "  <e A = \"2\"\n     z = \"1\"/>\n"},
        {"<e/>", 2, false, "    <e/>\n"},
        {"<Name attr='v'>text</Name>", 0, false, "<Name attr = \"v\">text</Name>\n"},
        {"<a q='&quot;&amp;&apos;&lt;&gt;'>a&amp;b x>y</a>", 0, false,
         "<a q = \"&quot;&amp;&apos;&lt;&gt;\">a&amp;b x>y</a>\n"},
        {"<a><![CDATA[two words]]><![CDATA[tab\there]]><![CDATA[a<b]]><![CDATA[plain]]></a>", 0,
         false, "<a><![CDATA[two words]]> <![CDATA[tab\there]]> <![CDATA[a<b]]> plain</a>\n"},
        {"<r><c/><d k='v'>t</d></r>", 0, false, "<r>\n  <c/>\n  <d k = \"v\">t</d>\n</r>\n"},
        {"<r>w1 w2<c/></r>", 1, false, "  <r>\n    <c/>\n    w1 w2\n  </r>\n"},
        {"<r a='1' b='2'><c><d/></c></r>", 0, true,
         "<r a=\"1\" b=\"2\">\n  <c>\n    <d/>\n  </c>\n</r>\n"},
    };
    for (const WriteCase& c : cases) {
        std::unique_ptr<vorn::XMLTree> tree(Parse(c.input));
        ASSERT_TRUE(tree) << c.input;
        EXPECT_EQ(WriteNode(*tree->GetChild(0), c.level, c.compact), c.output) << c.input;
    }
}

TEST(XMLWriter, StopsAtTheFirstFailedWrite) {
    std::unique_ptr<vorn::XMLTree> tree(Parse("<r a='1'><c>x</c><d/></r>"));
    ASSERT_TRUE(tree);
    const std::string whole = WriteNode(*tree->GetChild(0));
    // Trying each size short of the whole makes every write in the sequence fail once.
    for (size_t budget = 0; budget < whole.size(); ++budget) {
        xmltest::FailingStream stream(budget);
        EXPECT_FALSE(tree->GetChild(0)->Write(&stream, 0, false)) << budget;
        // What got through must be an unbroken start of the full output, so nothing may be written
        // after a refusal.
        EXPECT_EQ(whole.compare(0, stream.text.size(), stream.text), 0) << budget;
        EXPECT_LE(stream.text.size(), budget);
    }
    // The exact size is enough, which shows that no further bytes are attempted at the end.
    xmltest::FailingStream enough(whole.size());
    EXPECT_TRUE(tree->GetChild(0)->Write(&enough, 0, false));
    EXPECT_EQ(enough.text, whole);
}

TEST(XMLWriter, SavesThroughAFileStream) {
    std::unique_ptr<vorn::XMLTree> tree(Parse("<media a='1' b='2'><x/></media>"));
    ASSERT_TRUE(tree);
    FILE* file = tmpfile();
    ASSERT_TRUE(file);
    EXPECT_TRUE(tree->GetChild(0)->Save(file, 0, false));
    // Save leaves the position just after its output, and since the file began empty that position
    // is the size. It has to be read before the rewind.
    long size = ftell(file);
    rewind(file);
    std::string back(static_cast<size_t>(size), '\0');
    ASSERT_EQ(fread(&back[0], 1, back.size(), file), back.size());
    fclose(file);
    EXPECT_EQ(back, WriteNode(*tree->GetChild(0)));

    // A stream opened for reading only refuses the write.
    const char* name = "xmlwriter-readonly.tmp";
    // Opening for reading needs an existing file, so an empty one is made first.
    FILE* created = fopen(name, "w");
    ASSERT_TRUE(created);
    fclose(created);
    FILE* reader = fopen(name, "r");
    ASSERT_TRUE(reader);
    EXPECT_FALSE(tree->GetChild(0)->Save(reader, 0, false));
    fclose(reader);
    remove(name);
}

}  // namespace

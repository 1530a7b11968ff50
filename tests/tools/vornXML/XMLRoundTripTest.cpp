/*
 * Checks that an element written out and parsed again gives the same tree, on a fixed list of
 * documents and on the files of a corpus directory. CheckRoundTrip answers with an empty text when
 * nothing differs, so comparing it with "" makes a failure print the difference itself. It also
 * answers with an empty text for input the parser rejects or elements it skips. For that reason
 * the corpus test parses each file once more to count the accepted ones, and the last test looks
 * at the skipped kinds one by one.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "XMLRoundTrip.h"

namespace {

// The last two entries reach the skip rules. An empty CDATA piece leaves the whole r element out,
// while in the final document only the middle element is left out and a and b are still compared.
const char* const kDocuments[] = {
    "<a/>",
    "<a b='1' B='2' c=\"x&quot;y&apos;z\" d='&lt;&gt;&amp;&#65;'/>",
    "<r>one two <![CDATA[three four]]> five<![CDATA[six]]><c/>seven</r>",
    "<r><![CDATA[\tlead and trail \r\n]]><![CDATA[<markup/>]]></r>",
    "<r a='multi\nline\tvalue'><x><y><z>deep</z></y></x></r>",
    "<?xml version='1.0'?><!-- c --><one k='v'>t</one><two/><?pi x?><three>3</three>",
    "<r>&amp;lt; a>b ]]> &#65;</r>",
    "<r \xc3\xa9='\xff'>\xe2\x82\xac</r>",
    "<r><(null)>gone</(null)><kept/></r>",
    "<r><![CDATA[]]>x<![CDATA[aaa]]></r>",
    "<a/><!DOCTYPE/><b/>",
};

// Gives an empty list when the directory cannot be opened, and leaves it to the caller to treat
// that as a failure. The order is whatever readdir yields.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::string dir = XML_CORPUS_DIR;
#ifdef _WIN32
    dir = "Z:" + dir;  // Wine maps the Unix root to drive Z:
#endif
    DIR* d = opendir(dir.c_str());
    if (!d) return files;
    while (dirent* e = readdir(d)) {
        // The test on the first character drops "." and "..", which fopen could not read as files,
        // along with hidden entries.
        if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    }
    closedir(d);
    return files;
}

TEST(XMLRoundTrip, WrittenElementsReadBackTheSame) {
    for (const char* doc : kDocuments)
        EXPECT_EQ(xmltest::CheckRoundTrip(doc, strlen(doc)), "") << doc;
}

TEST(XMLRoundTrip, HoldsOverTheFuzzCorpus) {
    std::vector<std::string> files = CorpusFiles();
    // Without this check a missing directory would leave the loop nothing to do.
    ASSERT_GE(files.size(), 5u) << "seed corpus not found in " << XML_CORPUS_DIR;
    int accepted = 0;
    for (const std::string& path : files) {
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_TRUE(f) << path;
        std::string bytes;
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
        fclose(f);
        std::unique_ptr<vorn::XMLTree> tree(xmltest::Parse(bytes));
        accepted += tree != nullptr;
        EXPECT_EQ(xmltest::CheckRoundTrip(bytes.data(), bytes.size()), "") << path;
    }
    // Rejected files pass the round trip trivially, so at least one has to parse for the test to
    // mean something.
    EXPECT_GT(accepted, 0);
}

// The exceptions are real: each of these loses or breaks something when
// written, which is why the property leaves them out.
TEST(XMLRoundTrip, ExceptionsAreWhatTheWriterCannotShow) {
    std::unique_ptr<vorn::XMLTree> empty(xmltest::Parse("<r><![CDATA[]]></r>"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(xmltest::WriterCannotRepresent(*empty->GetChild(0)));
    EXPECT_EQ(xmltest::WriteNode(*empty->GetChild(0)), "<r></r>\n");
    std::string longPiece = "<r><![CDATA[" + std::string(2000, 'x') + "]]></r>";
    std::unique_ptr<vorn::XMLTree> big(xmltest::Parse(longPiece));
    ASSERT_TRUE(big);
    EXPECT_TRUE(xmltest::WriterCannotRepresent(*big->GetChild(0)));
    EXPECT_EQ(xmltest::Parse(xmltest::WriteNode(*big->GetChild(0))), nullptr);
    std::unique_ptr<vorn::XMLTree> doctype(xmltest::Parse("<a/><!DOCTYPE/>"));
    ASSERT_TRUE(doctype);
    ASSERT_EQ(doctype->GetChildCount(), 2u);
    EXPECT_TRUE(xmltest::ReadsAsDoctype(doctype->GetChild(1)->GetName()));
    EXPECT_EQ(xmltest::Parse(xmltest::WriteNode(*doctype->GetChild(1))), nullptr);
}

}  // namespace

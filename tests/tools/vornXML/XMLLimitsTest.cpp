#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "XMLTestSupport.h"

using xmltest::Parse;

namespace {

// Large shapes that a quadratic step or a recursion per level would not
// survive; each is checked for its result, not for its time.
TEST(XMLLimits, ManySiblings) {
    std::string text = "<r>";
    for (int i = 0; i < 100000; ++i) text += "<c i='" + std::to_string(i) + "'>w</c>";
    text += "</r>";
    std::unique_ptr<vorn::XMLTree> tree(Parse(text));
    ASSERT_TRUE(tree);
    const vorn::XMLTreeNode* r = tree->GetChild(0);
    ASSERT_EQ(r->GetChildCount(), 100000u);
    EXPECT_EQ(r->GetChild(99999)->GetAttributeInt("i", -1), 99999);
    std::string written = xmltest::WriteNode(*r);
    std::unique_ptr<vorn::XMLTree> again(Parse(written));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetChild(0)->GetChildCount(), 100000u);
}

TEST(XMLLimits, ManyAttributesOnOneElement) {
    std::string text = "<r";
    // Descending names, so that each insertion lands in front of the others.
    for (int i = 9999; i >= 0; --i)
        text += " a" + std::to_string(100000 + i) + "='" + std::to_string(i) + "'";
    text += " A100000='dup'/>";
    std::unique_ptr<vorn::XMLTree> tree(Parse(text));
    ASSERT_TRUE(tree);
    const vorn::XMLTreeNode* r = tree->GetChild(0);
    EXPECT_EQ(r->GetAttributes().size(), 10000u);
    EXPECT_STREQ(r->GetAttribute("a100000"), "0");
    EXPECT_STREQ(r->GetAttribute("A109999"), "9999");
    EXPECT_STREQ(r->GetAttributes().begin()->first.text, "a100000");
}

void CheckNesting() {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<n>";
        text += "x";
        for (int i = 0; i < depth; ++i) text += "</n>";
        return text;
    };
    std::unique_ptr<vorn::XMLTree> deepest(Parse(nested(vorn::kXmlMaxNesting)));
    ASSERT_TRUE(deepest);
    const vorn::XMLTreeNode* node = deepest.get();
    for (int i = 0; i < vorn::kXmlMaxNesting; ++i) {
        ASSERT_EQ(node->GetChildCount(), 1u);
        node = node->GetChild(0);
    }
    EXPECT_STREQ(node->GetData(0), "x");
    // Copying, writing and destroying a tree at the limit walk it whole.
    vorn::XMLTreeNode copy(*deepest->GetChild(0));
    std::string written = xmltest::WriteNode(copy);
    std::unique_ptr<vorn::XMLTree> again(Parse(written));
    EXPECT_EQ(xmltest::Describe(again.get()), xmltest::Describe(deepest.get()));

    EXPECT_EQ(Parse(nested(vorn::kXmlMaxNesting + 1)), nullptr);
    EXPECT_EQ(xmltest::LastError(), "elements nested deeper than 1000 levels\n");
    EXPECT_EQ(Parse(nested(10000)), nullptr);
    EXPECT_EQ(xmltest::LastError(), "elements nested deeper than 1000 levels\n");
    // Unclosed, far deeper: every open level is released on the way out.
    std::string open;
    for (int i = 0; i < 100000; ++i) open += "<n>";
    EXPECT_EQ(Parse(open), nullptr);
}

// The Windows test program is linked with the 1 MiB main-thread stack that
// Windows programs get by default.
TEST(XMLLimits, NestingUpToTheLimitAndBeyond) {
    CheckNesting();
}

TEST(XMLLimits, HugeAttributeValue) {
    const size_t size = 64u << 20;
    std::string text = "<r v='";
    text.append(size, 'v');
    text += "' w='&amp;'/>";
    std::unique_ptr<vorn::XMLTree> tree(Parse(text));
    ASSERT_TRUE(tree);
    const char* value = tree->GetChild(0)->GetAttribute("v");
    ASSERT_TRUE(value);
    EXPECT_EQ(strlen(value), size);
    EXPECT_STREQ(tree->GetChild(0)->GetAttribute("w"), "&");
}

// Texts that must fit the reader's 1024-byte buffers fail with a message of
// the library's own when they do not; nothing is cut silently.
TEST(XMLLimits, OverlongTextsFailCleanly) {
    const std::string fits(1023, 'n');
    const std::string over(1024, 'n');
    struct LimitCase {
        std::string input;
        const char* message;  // null: accepted
    };
    const LimitCase cases[] = {
        {"<" + fits + "/>", nullptr},
        {"<" + over + "/>", "element name longer than 1023 bytes\n"},
        {"<a>" + fits + "</a>", nullptr},
        {"<a>" + over + "</a>", "word of character data longer than 1023 bytes\n"},
        {"<a><![CDATA[" + over + over + "]]></a>", nullptr},
        {"<a><?" + fits + " ?></a>", nullptr},
        {"<a><?" + over + " ?></a>", "processing target name longer than 1023 bytes\n"},
        {"<?xml version='" + over + "'?><a/>", "version number longer than 1023 bytes\n"},
        {"<?xml version='1' encoding='" + over + "'?><a/>",
         "encoding name longer than 1023 bytes\n"},
        {"<a " + over + over + "='1'/>", nullptr},
    };
    for (const LimitCase& c : cases) {
        std::unique_ptr<vorn::XMLTree> tree(Parse(c.input));
        if (c.message) {
            EXPECT_FALSE(tree) << c.message;
            EXPECT_EQ(xmltest::LastError(), c.message);
        } else {
            EXPECT_TRUE(tree) << c.input.substr(0, 20);
        }
    }
    // A message built around a long name is cut to its buffer.
    EXPECT_EQ(Parse("<" + fits + " x='1'y='2'/>"), nullptr);
    std::string message = xmltest::LastError();
    EXPECT_EQ(message.size(), 1023u);
    EXPECT_EQ(message.compare(0, 19, "error closing tag <"), 0);
    EXPECT_EQ(Parse("<a " + over + over + "/>"), nullptr);
    message = xmltest::LastError();
    EXPECT_EQ(message.size(), 1023u);
    EXPECT_EQ(message.compare(0, 28, "'=' expected after attribute"), 0);
}

}  // namespace

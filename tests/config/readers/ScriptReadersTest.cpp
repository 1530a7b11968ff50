/*
 * Checks the functions that read typed values from the attributes of a script element. The fixture
 * parses a single element holding the inputs as attributes, and each test passes that element and
 * an attribute name to one family of readers. The main point is when a reader hands back the
 * caller's default, when it yields zero or false, and when it reports failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ProductArchives.h"
#include "config/InstallPath.h"
#include "config/ScriptReaders.h"
#include "config/Variables.h"
#include "vornXML/XMLTree.h"

namespace {

// One element whose attributes are the cases.
class Readers : public ::testing::Test {
protected:
    void SetUp() override {
        // The accent bytes are single 0xE9 bytes, not UTF-8, and the wide reader must turn each
        // into U+00E9.
        const char* xml =
            "<E text='plain' empty='' accent='r\xe9sum\xe9' path='%var:install_path%\\x'"
            " i1='42' i2='0x1F' i3='-7' i4='12abc' i5='' i6=' 5'"
            " n1='  -12xyz' n2='+7' n3='abc' n4='' n5='99999999999' n6='-99999999999' n7='0x10'"
            " b1='TRUE' b2='false' b3='yes' b4='1'"
            " f1='True' f2='yes' f3='true ' f4=''"
            " p1='winxp' p2='Vista' p3='6.1' p4=' 10. 0' p5='6' p6='six' p7='NT4' p8='5.2.1'"
            " p9='-1.0'/>";
        tree_.reset(vorn::ParseXmlTree(xml, static_cast<uint32_t>(strlen(xml))));
        ASSERT_TRUE(tree_);
        node_ = tree_->FindChild("E");
        ASSERT_NE(node_, nullptr);
    }
    // Owns the nodes: node_ points into this tree and is valid only as long as it lives.
    std::unique_ptr<vorn::XMLTree> tree_;
    const vorn::XMLTreeNode* node_ = nullptr;
};

}  // namespace

TEST_F(Readers, Texts) {
    EXPECT_STREQ(ReadText(node_, "TEXT"), "plain");  // names without case
    EXPECT_STREQ(ReadText(node_, "empty", "d"), "");
    EXPECT_STREQ(ReadText(node_, "missing", "d"), "d");
    EXPECT_EQ(ReadText(nullptr, "text"), nullptr);

    // Starts with old text so that the failed read below shows the output being cleared, not left
    // alone.
    OwnedWideString wide(L"stale");
    EXPECT_TRUE(ReadWideText(node_, "accent", &wide));
    EXPECT_STREQ(wide.Get(), L"r\u00e9sum\u00e9");
    EXPECT_FALSE(ReadWideText(node_, "missing", &wide));
    EXPECT_STREQ(wide.Get(), L"");

    // The plain wide reader leaves the reference as written; only the expanding one puts this
    // folder in its place.
    wcscpy(g_InstallPath, L"D:\\Game");
    EXPECT_TRUE(ReadWideText(node_, "path", &wide));
    EXPECT_STREQ(wide.Get(), L"%var:install_path%\\x");
    EXPECT_TRUE(ReadExpandedText(node_, "path", &wide));
    EXPECT_STREQ(wide.Get(), L"D:\\Game\\x");
    EXPECT_FALSE(ReadExpandedText(node_, "missing", &wide));
}

TEST_F(Readers, Numbers) {
    // ReadInteger wants the whole value to be a number and takes hexadecimal, else it gives the
    // default: "12abc" and "+7" both give -1. ReadNumber skips leading blanks, stops at the first
    // character that does not fit and clamps to the 32-bit range, so "12abc" gives 12 and "0x1F"
    // gives 0. Its default is for a missing attribute only; an empty one gives 0.
    struct Case {
        const char* name;
        int32_t integer;  // default -1
        int32_t number;   // default -1
    } cases[] = {
        {"i1", 42, 42},      {"i2", 31, 0},         {"i3", -7, -7},        {"i4", -1, 12},
        {"i5", -1, 0},       {"n1", -1, -12},       {"n2", -1, 7},         {"n3", -1, 0},
        {"n4", -1, 0},       {"n5", -1, INT32_MAX}, {"n6", -1, INT32_MIN}, {"n7", 16, 0},
        {"missing", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadNumber(node_, c.name, -1), c.number);
        EXPECT_EQ(ReadInteger(node_, c.name, -1), c.integer) << "integer";
    }
    EXPECT_EQ(ParseNumber(nullptr), 0);
    EXPECT_EQ(ReadNumber(nullptr, "i1", 3), 3);
}

TEST_F(Readers, BooleansAndFlags) {
    EXPECT_TRUE(ReadBoolean(node_, "b1", false));
    EXPECT_FALSE(ReadBoolean(node_, "b2", true));
    // Asked with both defaults, since a single call could not tell a default from a parsed value.
    EXPECT_TRUE(ReadBoolean(node_, "b3", true));  // not a boolean: the default
    EXPECT_FALSE(ReadBoolean(node_, "b3", false));
    EXPECT_TRUE(ReadBoolean(node_, "b4", true));
    EXPECT_TRUE(ReadBoolean(node_, "missing", true));

    // A flag has no default: the word "true" in any case sets it, and a trailing blank is enough
    // to spoil it.
    EXPECT_TRUE(ReadFlag(node_, "f1"));
    EXPECT_FALSE(ReadFlag(node_, "f2"));
    EXPECT_FALSE(ReadFlag(node_, "f3"));
    EXPECT_FALSE(ReadFlag(node_, "f4"));
    EXPECT_FALSE(ReadFlag(node_, "missing"));
    EXPECT_FALSE(ReadFlag(nullptr, "f1"));
}

TEST_F(Readers, PlatformVersions) {
    // A version is a known name or major.minor. Blanks around the parts are accepted and a third
    // part is ignored, so "5.2.1" gives 5 and 2, but a lone "6" or a negative major fails.
    struct Case {
        const char* name;
        bool parses;
        uint32_t major, minor;
    } cases[] = {
        {"p1", true, 5, 1},  {"p2", true, 6, 0},       {"p3", true, 6, 1}, {"p4", true, 10, 0},
        {"p5", false, 0, 0}, {"p6", false, 0, 0},      {"p7", true, 4, 0}, {"p8", true, 5, 2},
        {"p9", false, 0, 0}, {"missing", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects 99, so a reader that reports success without writing both parts is
        // caught.
        PlatformVersion v = {99, 99};
        EXPECT_EQ(ReadPlatformVersion(node_, c.name, &v), c.parses);
        if (c.parses) {
            EXPECT_EQ(v.major, c.major);
            EXPECT_EQ(v.minor, c.minor);
        }
    }
}

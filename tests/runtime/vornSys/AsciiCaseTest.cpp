#include <gtest/gtest.h>

#include "vornSys/AsciiCase.h"

namespace {

struct CompareCase {
    const char* a;
    const char* b;
    int sign;  // of CompareAsciiNoCase
};

const CompareCase kCompareCases[] = {
    {"Files", "FILES", 0}, {"files", "Files", 0}, {"File", "Files", -1}, {"Archive", "archivf", -1},
    {"b", "A", 1},         {"", "", 0},           {nullptr, "", 0},  // null counts as ""
    {"[", "a", -1},        // '[' lies between 'Z' and 'a': folded, it is above neither
    {"_", "A", -1},        // folded "a" is above '_'
    {"\xC4", "\xE4", -1},  // only ASCII letters fold, not those of a code page
    {"\xE4", "a", 1},      // bytes above 0x7F order as unsigned
};

TEST(AsciiCase, CompareTable) {
    for (const CompareCase& c : kCompareCases) {
        int r = vorn::CompareAsciiNoCase(c.a, c.b);
        int sign = (r > 0) - (r < 0);
        EXPECT_EQ(sign, c.sign) << (c.a ? c.a : "(null)") << " / " << c.b;
        EXPECT_EQ(-sign,
                  [&] {
                      int s = vorn::CompareAsciiNoCase(c.b, c.a);
                      return (s > 0) - (s < 0);
                  }())
            << "not symmetric: " << c.b;
        if (c.a) {
            EXPECT_EQ(vorn::EqualsAsciiNoCase(c.a, c.b), c.sign == 0);
        }
    }
    EXPECT_FALSE(vorn::EqualsAsciiNoCase(nullptr, "x"));
    EXPECT_FALSE(vorn::EqualsAsciiNoCase("x", nullptr));
    EXPECT_FALSE(vorn::EqualsAsciiNoCase(static_cast<const char*>(nullptr), nullptr));
}

TEST(AsciiCase, CountedCompareLooksAtExactlyNBytes) {
    EXPECT_TRUE(vorn::EqualsAsciiNoCase("XMLfoo", "xmlbar", 3));
    EXPECT_FALSE(vorn::EqualsAsciiNoCase("XMLfoo", "xmlbar", 4));
    EXPECT_TRUE(vorn::EqualsAsciiNoCase("a\0B", "A\0b", 3));  // NULs compared like any byte
    EXPECT_TRUE(vorn::EqualsAsciiNoCase("abc", "xyz", 0));
    EXPECT_FALSE(vorn::EqualsAsciiNoCase("@", "`", 1));  // 0x40 and 0x60 are not letters
}

}  // namespace

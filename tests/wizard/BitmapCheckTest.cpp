// The BMP check, natively under the sanitizers and in the Windows build:
// every refusal of a damaged file, and the layouts it accepts.
#include <gtest/gtest.h>

#include "BitmapFixtures.h"
#include "wizard/BitmapCheck.h"

namespace {

// The case table pairs file bytes with the expected verdict. Damaged entries are mostly built by
// copying one good file and overwriting a single header field, so a wrong verdict points at the
// rule for that field. The first test runs the check over the whole table and compares only the
// verdict. The second reads back the layout filled in for one accepted file.
struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // The defaults give 4 by 3 pixels at 24 bits: a 12-byte stride, 36 bytes of rows from offset
    // 54, 90 bytes in all.
    const std::string good = MakeBmp({});
    cases.push_back({"24-bit bottom-up", good, true});
    cases.push_back({"top-down", MakeBmp({4, -3, 24, 0, 0}), true});
    cases.push_back({"8-bit with its palette", MakeBmp({5, 2, 8, 0, 0}), true});
    cases.push_back({"1-bit with two colours named", MakeBmp({9, 2, 1, 0, 2}), true});
    cases.push_back({"32-bit bit fields", MakeBmp({3, 3, 32, 3, 0}) + std::string(12, '\0'), true});

    std::string s = good;
    s[0] = 'X';
    cases.push_back({"bad signature", s, false});
    s = good;
    PutU32(s, 14, 12);
    cases.push_back({"core header", s, false});
    s = good;
    PutU32(s, 14, 0x7FFFFFF0);
    cases.push_back({"header past the end", s, false});
    s = good;
    PutU32(s, 10, uint32_t(s.size() + 100));
    cases.push_back({"pixel offset past the end", s, false});
    s = good;
    PutU32(s, 10, 20);
    cases.push_back({"pixel offset inside the header", s, false});
    // One byte short of the 90 needed, which pins the bound exactly.
    cases.push_back({"rows past the end", good.substr(0, good.size() - 1), false});
    s = good;
    PutU32(s, 22, 300);
    cases.push_back({"height larger than the rows", s, false});
    s = good;
    PutU32(s, 18, 100000);
    cases.push_back({"huge width", s, false});
    s = good;
    // As a signed 32-bit number this is the one negative height whose negation does not fit the
    // type.
    PutU32(s, 22, 0x80000000u);
    cases.push_back({"most negative height", s, false});
    s = good;
    PutU32(s, 18, 0);
    cases.push_back({"no width", s, false});
    s = good;
    PutU32(s, 22, 0);
    cases.push_back({"no height", s, false});
    s = good;
    PutU16(s, 26, 2);
    cases.push_back({"two planes", s, false});
    s = good;
    PutU16(s, 28, 7);
    cases.push_back({"odd bit depth", s, false});
    cases.push_back({"run-length coded", MakeBmp({4, 3, 8, 1, 0}), false});
    cases.push_back({"bit fields at 24 bits", MakeBmp({4, 3, 24, 3, 0}), false});
    s = MakeBmp({4, 3, 8, 0, 0});
    PutU32(s, 46, 300);
    cases.push_back({"palette larger than the depth allows", s, false});
    s = MakeBmp({4, 3, 24, 0, 0});
    // At 4 bytes an entry this comes to 2^32, which wraps to 0 in 32-bit arithmetic and would then
    // look like an empty table.
    PutU32(s, 46, 0x40000000);
    cases.push_back({"colour table past the end", s, false});
    cases.push_back({"header only", good.substr(0, 30), false});
    cases.push_back({"nothing", std::string(), false});
    return cases;
}

TEST(BitmapCheckTest, AcceptsDrawableFilesAndRefusesDamagedOnes) {
    for (const Case& c : Cases()) {
        // An exact-size copy, so that the sanitizer sees any read past it.
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        BitmapLayout layout{};
        EXPECT_EQ(IsBitmapAcceptable(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &layout),
                  c.accepted)
            << c.what;
    }
}

TEST(BitmapCheckTest, ReportsThePositiveHeightOfATopDownFile) {
    std::string bytes = MakeBmp({6, -5, 24, 0, 0});
    BitmapLayout layout{};
    ASSERT_TRUE(IsBitmapAcceptable(bytes.data(), bytes.size(), &layout));
    EXPECT_EQ(layout.width, 6);
    EXPECT_EQ(layout.height, 5);
    EXPECT_TRUE(layout.topDown);
    // 14 bytes of file header plus 40 of info header; a 24-bit file here has no colour table.
    EXPECT_EQ(layout.pixelOffset, 54u);
    EXPECT_EQ(layout.infoOffset, 14u);
}

}  // namespace

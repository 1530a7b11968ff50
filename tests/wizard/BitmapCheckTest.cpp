// The BMP check, natively under the sanitizers and in the Windows build:
// every refusal of a damaged or unsupported file with its reason, and the
// layouts it accepts.
#include <gtest/gtest.h>

#include <set>

#include "BitmapFixtures.h"
#include "image/BitmapCheck.h"

namespace {

using V = BitmapVerdict;

struct Case {
    const char* what;
    std::string bytes;
    BitmapVerdict verdict;
};

// An OS/2 1.x file: the 12-byte header (u16 sides), a colour table of
// 3-byte entries, rows.
std::string Os2Bmp(uint16_t width, uint16_t height, uint16_t bitCount) {
    uint32_t colors = bitCount <= 8 ? 1u << bitCount : 0;
    uint32_t stride = ((uint32_t(width) * bitCount + 31) / 32) * 4;
    uint32_t offset = 14 + 12 + colors * 3;
    std::string s(offset + size_t(stride) * height, '\x11');
    s[0] = 'B';
    s[1] = 'M';
    PutU32(s, 2, uint32_t(s.size()));
    PutU32(s, 6, 0);
    PutU32(s, 10, offset);
    PutU32(s, 14, 12);
    PutU16(s, 18, width);
    PutU16(s, 20, height);
    PutU16(s, 22, 1);
    PutU16(s, 24, bitCount);
    return s;
}

// An 8-bit run-length coded file of 4 x 2 pixels over the given stream.
std::string Rle8Bmp(const std::string& stream) {
    std::string s = MakeBmp({4, 2, 8, 1, 0}).substr(0, 14 + 40 + 256 * 4) + stream;
    PutU32(s, 2, uint32_t(s.size()));
    PutU32(s, 34, uint32_t(stream.size()));
    return s;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const std::string good = MakeBmp({});
    cases.push_back({"24-bit bottom-up", good, V::kAccepted});
    cases.push_back({"top-down", MakeBmp({4, -3, 24, 0, 0}), V::kAccepted});
    cases.push_back({"8-bit with its palette", MakeBmp({5, 2, 8, 0, 0}), V::kAccepted});
    cases.push_back({"1-bit with two colours named", MakeBmp({9, 2, 1, 0, 2}), V::kAccepted});
    std::string s = MakeBmp({3, 3, 32, 3, 0});
    s.insert(54, std::string(12, '\0'));  // the masks, then the rows behind them
    PutU32(s, 10, 54 + 12);
    cases.push_back({"32-bit bit fields with the pixels after the masks", s, V::kAccepted});

    s = good;
    s[0] = 'X';
    cases.push_back({"bad signature", s, V::kNotBmp});
    s = good;
    PutU32(s, 14, 12);
    cases.push_back({"core header size on a Windows header", s, V::kOs2Header});
    cases.push_back({"OS/2 1.x 24-bit", Os2Bmp(4, 3, 24), V::kOs2Header});
    cases.push_back({"OS/2 1.x 8-bit", Os2Bmp(4, 3, 8), V::kOs2Header});
    s = good;
    PutU32(s, 14, 0x7FFFFFF0);
    cases.push_back({"header past the end", s, V::kDamagedHeader});
    s = good;
    PutU32(s, 10, uint32_t(s.size() + 100));
    cases.push_back({"pixel offset past the end", s, V::kTruncated});
    s = good;
    PutU32(s, 10, 20);
    cases.push_back({"pixel offset inside the header", s, V::kPixelsInsideTable});
    // The offset inside the colour table: a 252-colour table ends at 1062,
    // an offset of 54 would draw the table as pixels.
    s = MakeBmp({16, 16, 8, 0, 252});
    PutU32(s, 10, 54);
    cases.push_back({"pixel offset inside a 252-colour table", s, V::kPixelsInsideTable});
    s = MakeBmp({5, 2, 8, 0, 0});
    PutU32(s, 10, 14 + 40 + 256 * 4 - 4);
    cases.push_back({"pixel offset on the last colour", s, V::kPixelsInsideTable});
    // GDI reads a 40-byte header's three masks right behind it.
    cases.push_back({"bit fields with the pixels on the masks",
                     MakeBmp({3, 3, 32, 3, 0}) + std::string(12, '\0'), V::kPixelsInsideTable});
    cases.push_back({"rows past the end", good.substr(0, good.size() - 1), V::kTruncated});
    s = good;
    PutU32(s, 22, 300);
    cases.push_back({"height larger than the rows", s, V::kTruncated});
    s = good;
    PutU32(s, 18, 100000);
    cases.push_back({"huge width", s, V::kSides});
    s = good;
    PutU32(s, 22, 0x80000000u);
    cases.push_back({"most negative height", s, V::kSides});
    s = good;
    PutU32(s, 18, 0);
    cases.push_back({"no width", s, V::kSides});
    s = good;
    PutU32(s, 22, 0);
    cases.push_back({"no height", s, V::kSides});
    s = good;
    PutU16(s, 26, 2);
    cases.push_back({"two planes", s, V::kPlanes});
    s = good;
    PutU16(s, 28, 7);
    cases.push_back({"odd bit depth", s, V::kBitDepth});
    // Run-length coding is refused whatever its stream holds.
    const std::string endOfBitmap("\x00\x01", 2);
    cases.push_back(
        {"RLE8, sound stream", Rle8Bmp(std::string("\x04\x07\x00\x00\x04\x09", 6) + endOfBitmap),
         V::kRle8});
    cases.push_back(
        {"RLE8, a run past the row's end", Rle8Bmp(std::string("\x09\x07", 2) + endOfBitmap),
         V::kRle8});
    cases.push_back({"RLE8, a delta past the last row",
                     Rle8Bmp(std::string("\x00\x02\x00\x05", 4) + endOfBitmap), V::kRle8});
    cases.push_back({"RLE8, an absolute run past the file", Rle8Bmp(std::string("\x00\x20\x01", 3)),
                     V::kRle8});
    cases.push_back({"RLE4", MakeBmp({4, 3, 4, 2, 0}), V::kRle4});
    cases.push_back({"RLE8 at 4 bits", MakeBmp({4, 3, 4, 1, 0}), V::kRle8});
    cases.push_back({"embedded JPEG", MakeBmp({4, 3, 24, 4, 0}), V::kCompression});
    cases.push_back({"bit fields at 24 bits", MakeBmp({4, 3, 24, 3, 0}), V::kCompression});
    s = MakeBmp({4, 3, 8, 0, 0});
    PutU32(s, 46, 300);
    cases.push_back({"palette larger than the depth allows", s, V::kColourTable});
    s = MakeBmp({4, 3, 24, 0, 0});
    PutU32(s, 46, 0x40000000);
    cases.push_back({"colour table past the end", s, V::kColourTable});
    cases.push_back({"header only", good.substr(0, 30), V::kDamagedHeader});
    cases.push_back({"shorter than any header", good.substr(0, 20), V::kNotBmp});
    cases.push_back({"nothing", std::string(), V::kNotBmp});
    return cases;
}

TEST(BitmapCheckTest, AcceptsDrawableFilesAndRefusesDamagedOnesSayingWhy) {
    for (const Case& c : Cases()) {
        // An exact-size copy, so that the sanitizer sees any read past it.
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        BitmapLayout layout{};
        const void* data = bytes.empty() ? nullptr : bytes.data();
        EXPECT_EQ(int(CheckBitmap(data, bytes.size(), &layout)), int(c.verdict)) << c.what;
        EXPECT_EQ(IsBitmapAcceptable(data, bytes.size(), nullptr), c.verdict == V::kAccepted)
            << c.what;
    }
}

// Each refusal has its own sentence, and the ones for the formats an
// author saves by choice name the format and the way out.
TEST(BitmapCheckTest, EachRefusalSaysWhyInItsOwnWords) {
    std::set<std::string> seen;
    for (int v = int(V::kAccepted); v <= int(V::kTruncated); ++v) {
        const std::string text = DescribeBitmapVerdict(BitmapVerdict(v));
        EXPECT_TRUE(seen.insert(text).second) << text;
        if (v != int(V::kAccepted)) {
            EXPECT_NE(text.find("; "), std::string::npos) << text;
        }
    }
    EXPECT_STREQ(DescribeBitmapVerdict(V::kRle8),
                 "RLE8 compression is not supported; save it as 24-bit");
    EXPECT_STREQ(DescribeBitmapVerdict(V::kRle4),
                 "RLE4 compression is not supported; save it as 24-bit");
    EXPECT_NE(std::string(DescribeBitmapVerdict(V::kOs2Header)).find("OS/2 1.x"),
              std::string::npos);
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

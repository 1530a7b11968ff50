// The decoder on files made in the test: colour, grey, progressive, CMYK,
// truncated at every kind of place, damaged, and claiming absurd sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "JpegTestFiles.h"
#include "image/Image.h"
#include "image/JpegDecode.h"

namespace {

// Large flat blocks, so that quality 95 keeps the colours within a few steps.
uint32_t Quadrants(uint32_t x, uint32_t y) {
    static const uint32_t kColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    return kColours[(x >= 32) + 2 * (y >= 16)];
}
uint32_t Grey(uint32_t x, uint32_t) {
    return x < 32 ? 0x40 : 0xC0;
}

bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
    for (int c = 0; c < 32; c += 8) {
        int d = static_cast<int>((a >> c) & 0xFF) - static_cast<int>((b >> c) & 0xFF);
        if (d < -tolerance || d > tolerance) return false;
    }
    return true;
}

struct Decoded {
    JPEGIMAGE* image;
    explicit Decoded(const std::vector<uint8_t>& f) : image(DecodeJpeg(f.data(), f.size())) {}
    ~Decoded() { FreeJpegImage(image); }
};

class JpegDecode : public testing::Test {
protected:
    void SetUp() override { SetJpegMessagesShown(false); }
    void TearDown() override { SetJpegMessagesShown(true); }
};

TEST_F(JpegDecode, ColourAndProgressiveFilesGiveOpaqueRgbPixels) {
    for (JpegKind kind : {JpegKind::kRgb, JpegKind::kProgressive}) {
        Decoded d(EncodeTestJpeg(64, 32, kind, Quadrants));
        ASSERT_NE(d.image, nullptr);
        ImageDesc desc = d.image->Lock(kImageLockRead);
        ASSERT_EQ(desc.width, 64u);
        ASSERT_EQ(desc.height, 32u);
        ASSERT_NE(desc.pixels, nullptr);
        EXPECT_TRUE(Near(desc.pixels[8 * 64 + 8], 0xFFFF0000));
        EXPECT_TRUE(Near(desc.pixels[8 * 64 + 50], 0xFF00FF00));
        EXPECT_TRUE(Near(desc.pixels[24 * 64 + 8], 0xFF0000FF));
        EXPECT_TRUE(Near(desc.pixels[24 * 64 + 50], 0xFFFFFFFF));
        for (uint32_t i = 0; i < 64 * 32; ++i) ASSERT_EQ(desc.pixels[i] >> 24, 0xFFu);
    }
}

TEST_F(JpegDecode, GreyBecomesRgb) {
    Decoded d(EncodeTestJpeg(64, 8, JpegKind::kGrey, Grey));
    ASSERT_NE(d.image, nullptr);
    EXPECT_TRUE(Near(d.image->GetPixel(4, 4), 0xFF404040));
    EXPECT_TRUE(Near(d.image->GetPixel(60, 4), 0xFFC0C0C0));
}

TEST_F(JpegDecode, CmykIsRefused) {
    Decoded d(EncodeTestJpeg(16, 16, JpegKind::kCmyk, Quadrants));
    EXPECT_EQ(d.image, nullptr);
}

TEST_F(JpegDecode, TruncatedFilesEndWithoutAnImage) {
    // Cut inside the header, inside the tables, inside the scan data, and
    // just before the end-of-image marker; the progressive file needs all of
    // its scans before the first line comes out.
    for (JpegKind kind : {JpegKind::kRgb, JpegKind::kProgressive}) {
        const std::vector<uint8_t> whole = EncodeTestJpeg(64, 32, kind, Quadrants);
        for (size_t keep :
             {size_t{1}, size_t{2}, size_t{20}, size_t{150}, whole.size() / 2, whole.size() - 40}) {
            SCOPED_TRACE(keep);
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + keep);
            Decoded d(cut);
            EXPECT_EQ(d.image, nullptr);
        }
        // Only the end-of-image marker missing: the last lines still wait
        // for bits that never come.
        std::vector<uint8_t> noTrailer(whole.begin(), whole.end() - 2);
        Decoded d(noTrailer);
        EXPECT_EQ(d.image, nullptr);
        Decoded complete(whole);
        EXPECT_NE(complete.image, nullptr);
    }
}

TEST_F(JpegDecode, DamagedFilesNeverCrash) {
    const std::vector<uint8_t> whole = EncodeTestJpeg(64, 32, JpegKind::kRgb, Quadrants);
    int images = 0;
    for (size_t at = 0; at < whole.size(); at += 7) {
        std::vector<uint8_t> damaged = whole;
        damaged[at] ^= 0x5A;
        Decoded d(damaged);
        if (d.image) {
            ++images;
            ImageDesc desc = d.image->Lock(kImageLockRead);
            EXPECT_EQ(static_cast<uint64_t>(desc.width) * desc.height > 0, true);
        }
    }
    // Damage in the entropy-coded data still gives a (spoilt) picture.
    EXPECT_GT(images, 0);
    std::vector<uint8_t> notJpeg = {'B', 'M', 0, 0, 0, 0};
    Decoded d(notJpeg);
    EXPECT_EQ(d.image, nullptr);
    EXPECT_EQ(DecodeJpeg(nullptr, 0), nullptr);
}

TEST_F(JpegDecode, AbsurdSizesAreRefusedBeforeDecoding) {
    struct Case {
        uint16_t width, height;
        bool accepted;
    } cases[] = {
        {65500, 65500, false},                         // 16 GiB of pixels: wraps 32 bits
        {16385, 8, false},                             // one side over the limit
        {8, 16385, false},     {16384, 16384, false},  // sides allowed, pixel count not
        {8192, 4096, true},                            // 32 Mi pixels: the largest accepted
        {8193, 4096, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height);
        std::vector<uint8_t> file = EncodeTestJpeg(16, 16, JpegKind::kRgb, Quadrants);
        ASSERT_TRUE(PatchJpegSize(&file, k.width, k.height));
        Decoded d(file);
        if (!k.accepted) {
            EXPECT_EQ(d.image, nullptr);
        } else if (d.image) {
            // The data covers only 16 x 16: the rest cannot decode, and the
            // file is refused as truncated; an image here is also fine as
            // long as its size is the claimed one.
            EXPECT_EQ(d.image->Lock(0).width, k.width);
        }
    }
}

TEST(JpegImage, LockSetPixelAndChangeCount) {
    JPEGIMAGE* image = JPEGIMAGE::Create();
    ASSERT_NE(image, nullptr);
    ImageDesc empty = image->Lock(kImageLockRead);
    EXPECT_EQ(empty.width, 0u);
    EXPECT_EQ(empty.pixels, nullptr);
    uint32_t* pixels = static_cast<uint32_t*>(calloc(6, 4));
    image->AdoptPixels(pixels, 3, 2);
    EXPECT_EQ(image->Lock(0).pixels, nullptr);
    EXPECT_EQ(image->GetChangeCount(), 0u);
    image->SetPixel(2, 1, 0xFF123456);
    EXPECT_EQ(pixels[5], 0xFF123456u);
    EXPECT_EQ(image->GetPixel(2, 1), 0xFF123456u);
    ImageDesc w = image->Lock(kImageLockWrite);
    EXPECT_EQ(w.pixels, pixels);
    EXPECT_EQ(w.reserved, 0u);
    EXPECT_EQ(image->GetChangeCount(), 2u);
    image->FreePixels();
    EXPECT_EQ(image->Lock(kImageLockRead).pixels, nullptr);
    FreeJpegImage(image);
}

}  // namespace

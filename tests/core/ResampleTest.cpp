// ResampleImage against the two worked examples and against a plain
// reference written from the rules (box average where a direction shrinks,
// linear between pixel centres with clamped ends where it enlarges).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/Resample.h"

namespace {

std::vector<uint32_t> Resample(const std::vector<uint32_t>& src, uint32_t sw, uint32_t sh,
                               uint32_t dw, uint32_t dh) {
    std::vector<uint32_t> dst(dw * dh, 0xDEADBEEF);
    EXPECT_TRUE(ResampleImage(dst.data(), dw, dh, dw * 4, src.data(), sw, sh, sw * 4));
    return dst;
}

// One channel of one direction, written the long way: for output i, the
// source interval [i*step, (i+1)*step) in 16.16, weighted by overlap; or
// the two pixels around the output's centre.
uint32_t Reference1D(const std::vector<uint32_t>& v, uint32_t i, uint32_t step) {
    const uint64_t n = v.size();
    if (step > 0x10000) {
        uint64_t lo = static_cast<uint64_t>(i) * step, hi = lo + step, sum = 0;
        for (uint64_t k = 0; k < n; ++k) {
            uint64_t a = k << 16, b = (k + 1) << 16;
            uint64_t overlap =
                (hi < b ? hi : b) > (lo > a ? lo : a) ? (hi < b ? hi : b) - (lo > a ? lo : a) : 0;
            sum += v[k] * overlap;
        }
        return static_cast<uint32_t>(sum / step);
    }
    int64_t centre = static_cast<int64_t>(i) * step + step / 2 - 0x8000;
    int64_t k0 = centre >> 16;
    uint32_t frac = static_cast<uint32_t>(centre & 0xFFFF);
    int64_t a = k0 < 0 ? 0 : k0, b = k0 + 1 > static_cast<int64_t>(n) - 1 ? n - 1 : k0 + 1;
    return (v[a] * (0x10000 - frac) + v[b] * frac) >> 16;
}

// Separable reference over all four channels: vertical first, then horizontal.
std::vector<uint32_t> Reference(const std::vector<uint32_t>& src, uint32_t sw, uint32_t sh,
                                uint32_t dw, uint32_t dh) {
    const uint32_t sy = (sh << 16) / dh, sx = (sw << 16) / dw;
    std::vector<uint32_t> out(dw * dh, 0);
    for (int c = 0; c < 4; ++c) {
        for (uint32_t j = 0; j < dh; ++j) {
            std::vector<uint32_t> row(sw);
            for (uint32_t x = 0; x < sw; ++x) {
                std::vector<uint32_t> column(sh);
                for (uint32_t y = 0; y < sh; ++y) column[y] = (src[y * sw + x] >> (8 * c)) & 0xFF;
                row[x] = Reference1D(column, j, sy);
            }
            for (uint32_t i = 0; i < dw; ++i) out[j * dw + i] |= Reference1D(row, i, sx) << (8 * c);
        }
    }
    return out;
}

TEST(ResampleImage, ShrinksARowToBoxAverages) {
    EXPECT_EQ(Resample({0, 100, 200, 255}, 4, 1, 2, 1), (std::vector<uint32_t>{50, 227}));
}

TEST(ResampleImage, EnlargesARowBetweenPixelCentres) {
    EXPECT_EQ(Resample({0, 255}, 2, 1, 4, 1), (std::vector<uint32_t>{0, 63, 191, 255}));
}

TEST(ResampleImage, ChannelsStayApart) {
    // A shrink that averages blue 255 with 0 must not carry into green.
    EXPECT_EQ(Resample({0xFF0000FF, 0xFF000000}, 2, 1, 1, 1), (std::vector<uint32_t>{0xFF00007F}));
}

TEST(ResampleImage, MatchesTheReferenceForShrinkEnlargeAndMixedSizes) {
    struct Case {
        uint32_t sw, sh, dw, dh;
    } cases[] = {
        {8, 8, 8, 8},     {9, 7, 4, 3}, {16, 9, 5, 5},  {3, 2, 11, 7},   {5, 5, 13, 2},
        {7, 3, 2, 10},    {1, 1, 6, 4}, {10, 1, 1, 1},  {13, 17, 6, 17}, {31, 12, 64, 5},
        {64, 48, 37, 29}, {6, 6, 5, 7}, {255, 3, 1, 1}, {256, 2, 1, 2},  {600, 3, 2, 1},
        {2, 700, 3, 2},  // around the 32-bit sums
    };
    for (const Case& k : cases) {
        std::vector<uint32_t> src(k.sw * k.sh);
        uint32_t seed = k.sw * 131 + k.sh * 7 + k.dw;
        for (uint32_t& p : src) {
            seed = seed * 1103515245u + 12345u;
            p = seed;
        }
        SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh);
        EXPECT_EQ(Resample(src, k.sw, k.sh, k.dw, k.dh), Reference(src, k.sw, k.sh, k.dw, k.dh));
    }
}

TEST(ResampleImage, HonoursRowLengthsAndLeavesPaddingAlone) {
    std::vector<uint32_t> src = {10, 20, 0x77, 30, 40, 0x77};  // 2x2 with one padding value per row
    std::vector<uint32_t> dst(2 * 3, 0x55);
    ASSERT_TRUE(ResampleImage(dst.data(), 2, 2, 12, src.data(), 2, 2, 12));
    EXPECT_EQ(dst, (std::vector<uint32_t>{10, 20, 0x55, 30, 40, 0x55}));
}

TEST(ResampleImage, AHugeShrinkStaysExact) {
    // 2048 -> 1 in one direction: far past the factor the 32-bit sums hold.
    std::vector<uint32_t> src(2048, 0xFFFFFFFF);
    EXPECT_EQ(Resample(src, 2048, 1, 1, 1), (std::vector<uint32_t>{0xFFFFFFFF}));
}

TEST(ResampleImage, RefusesEmptyAndOversizedImages) {
    uint32_t px = 1, out = 0x55;
    EXPECT_FALSE(ResampleImage(&out, 0, 1, 4, &px, 1, 1, 4));
    EXPECT_FALSE(ResampleImage(&out, 1, 0, 4, &px, 1, 1, 4));
    EXPECT_FALSE(ResampleImage(&out, 1, 1, 4, &px, 0, 1, 4));
    EXPECT_FALSE(ResampleImage(&out, 1, 1, 4, &px, 1, 0, 4));
    EXPECT_FALSE(ResampleImage(&out, 1, 1, 4, &px, 65536, 1, 65536 * 4));
    EXPECT_FALSE(ResampleImage(&out, 1, 1, 2, &px, 1, 1, 4));
    EXPECT_EQ(out, 0x55u);
}

}  // namespace

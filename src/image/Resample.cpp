#include "image/Resample.h"

#include <cstddef>
#include <new>

namespace {

inline uint32_t Channel(uint32_t pixel, int c) {
    return (pixel >> (8 * c)) & 0xFF;
}

inline const uint32_t* Row(const uint32_t* base, uint32_t stride, uint32_t row) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(base) +
                                             static_cast<size_t>(stride) * row);
}

// A box sum of one channel is at most 255 times the step: 32 bits hold it
// for any shrink below this step (a factor of 256), 64 bits beyond.
constexpr uint32_t kNarrowSumSteps = 1u << 24;

// One output pixel from count source pixels at(0..count-1) along one
// direction, for position pos and step of that direction. Sum is the type
// the box sums are kept in; both give the same values where 32 bits hold.
template <class Sum, class At>
uint32_t Sample(uint32_t pos, uint32_t step, uint32_t count, At at) {
    uint32_t out = 0;
    if (step > 0x10000) {
        const uint64_t end = static_cast<uint64_t>(pos) + step;
        const uint32_t first = pos >> 16;
        const uint32_t last = static_cast<uint32_t>(end >> 16);
        Sum sum[4] = {0, 0, 0, 0};
        for (uint32_t k = first; k <= last; ++k) {
            Sum w;
            if (k == first)
                w = 0x10000 - (pos & 0xFFFF);
            else if (k == last)
                w = end & 0xFFFF;
            else
                w = 0x10000;
            // A zero weight may stand for the row past the last one.
            if (w == 0 || k >= count) continue;
            const uint32_t px = at(k);
            for (int c = 0; c < 4; ++c) sum[c] += Channel(px, c) * w;
        }
        for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>(sum[c] / step) << (8 * c);
        return out;
    }
    const int64_t p = static_cast<int64_t>(pos) + step / 2 - 0x8000;
    const int64_t whole = p >> 16;  // arithmetic: -1 for a negative p
    uint32_t i0 = whole < 0 ? 0 : static_cast<uint32_t>(whole);
    uint32_t i1 = static_cast<uint32_t>(whole + 1);
    if (i1 > count - 1) i1 = count - 1;
    if (i0 > count - 1) i0 = count - 1;
    const uint32_t f = static_cast<uint32_t>(p & 0xFFFF);
    const uint32_t a = at(i0), b = at(i1);
    for (int c = 0; c < 4; ++c) {
        const uint32_t v = (Channel(a, c) * (0x10000 - f) + Channel(b, c) * f) >> 16;
        out |= v << (8 * c);
    }
    return out;
}

}  // namespace

bool ResampleImage(uint32_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                   const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride) {
    if (!dst || !src || dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0)
        return false;
    if (dstWidth > kMaxResampleSide || dstHeight > kMaxResampleSide ||
        srcWidth > kMaxResampleSide || srcHeight > kMaxResampleSide)
        return false;
    if (dstStride / 4 < dstWidth || srcStride / 4 < srcWidth) return false;

    const uint32_t sy = (srcHeight << 16) / dstHeight;
    const uint32_t sx = (srcWidth << 16) / dstWidth;
    uint32_t* temp = new (std::nothrow) uint32_t[srcWidth];
    if (!temp) return false;

    const bool narrowY = sy < kNarrowSumSteps, narrowX = sx < kNarrowSumSteps;
    for (uint32_t j = 0; j < dstHeight; ++j) {
        const uint32_t y = j * sy;
        for (uint32_t col = 0; col < srcWidth; ++col) {
            auto at = [&](uint32_t r) { return Row(src, srcStride, r)[col]; };
            temp[col] = narrowY ? Sample<uint32_t>(y, sy, srcHeight, at)
                                : Sample<uint64_t>(y, sy, srcHeight, at);
        }
        uint32_t* out = const_cast<uint32_t*>(Row(dst, dstStride, j));
        auto at = [&](uint32_t c) { return temp[c]; };
        for (uint32_t i = 0; i < dstWidth; ++i) {
            out[i] = narrowX ? Sample<uint32_t>(i * sx, sx, srcWidth, at)
                             : Sample<uint64_t>(i * sx, sx, srcWidth, at);
        }
    }
    delete[] temp;
    return true;
}

// Scaling a 32-bit image in 16.16 fixed point: box averages where a
// direction shrinks, linear interpolation between pixel centres (ends
// clamped) where it enlarges or keeps its size. Each of the four bytes of a
// pixel is a channel of its own. Win32-free.
#pragma once

#include <cstdint>

// Largest width or height either image may have: the 16.16 steps must fit
// 32 bits.
constexpr uint32_t kMaxResampleSide = 65535;

// Rows lengths are in bytes. False, with nothing written, when a size is 0
// or over the limit, a row length is shorter than its row, or the temporary
// row cannot be allocated.
bool ResampleImage(uint32_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                   const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride);

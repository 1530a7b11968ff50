// Whether the bytes of a BMP file can be handed to GDI without it reading
// past them. Win32-free, so that it also runs under the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>

// Larger sides than this are refused: no picture of the setup comes close.
constexpr int32_t kMaxBitmapSide = 8192;

struct BitmapLayout {
    uint32_t infoOffset;   // the BITMAPINFOHEADER, always 14
    uint32_t pixelOffset;  // first byte of the pixel rows
    int32_t width;
    int32_t height;  // rows; positive also for a top-down file
    bool topDown;
};

// Checks the "BM" signature, an info header of at least 40 bytes inside the
// file, one plane, a bit depth and compression GDI draws uncompressed (1, 4,
// 8, 16, 24 or 32 bits; BI_RGB, or BI_BITFIELDS at 16 and 32 bits), sides
// from 1 to kMaxBitmapSide, a colour table inside the file, and pixel rows
// that lie inside the file from the pixel offset on.
bool IsBitmapAcceptable(const void* data, size_t size, BitmapLayout* layout);

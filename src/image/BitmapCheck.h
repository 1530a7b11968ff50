// Whether the bytes of a BMP file can be handed to GDI without it reading
// past them, and if not, why. Win32-free, so that it also runs under the
// sanitizers.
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

// Why a file is refused; kAccepted when it is not.
enum class BitmapVerdict {
    kAccepted,
    kNotBmp,            // too short, or no "BM" signature
    kOs2Header,         // the 12-byte OS/2 1.x header
    kDamagedHeader,     // info header size wrong or past the end
    kPlanes,            // not one plane
    kSides,             // a side of 0 or over kMaxBitmapSide
    kBitDepth,          // not 1, 4, 8, 16, 24 or 32 bits
    kRle8,              // run-length coded: no fixed row size to check
    kRle4,
    kCompression,       // JPEG, PNG or another coding, or bit fields at 1-8/24 bits
    kColourTable,       // more colours than the depth has, or past the end
    kPixelsInsideTable, // pixel offset before the end of header, masks and colours
    kTruncated,         // pixel rows past the end of the file
};

// Checks the "BM" signature, an info header of at least 40 bytes inside the
// file, one plane, a bit depth and compression GDI draws uncompressed (1, 4,
// 8, 16, 24 or 32 bits; BI_RGB, or BI_BITFIELDS at 16 and 32 bits), sides
// from 1 to kMaxBitmapSide, a colour table inside the file, a pixel offset
// at or after the end of the header, the masks and the colour table, and
// pixel rows that lie inside the file from there on. layout is filled only
// for an accepted file.
BitmapVerdict CheckBitmap(const void* data, size_t size, BitmapLayout* layout);
inline bool IsBitmapAcceptable(const void* data, size_t size, BitmapLayout* layout) {
    return CheckBitmap(data, size, layout) == BitmapVerdict::kAccepted;
}

// Why, and what an author can do about it, as a clause that can follow the
// file's name and a colon ("RLE8 compression is not supported; save it as
// 24-bit").
const char* DescribeBitmapVerdict(BitmapVerdict verdict);

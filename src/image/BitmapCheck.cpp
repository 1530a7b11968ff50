#include "image/BitmapCheck.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kOs2HeaderBytes = 12;
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitfields = 3;

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

BitmapVerdict CheckBitmap(const void* data, size_t size, BitmapLayout* layout) {
    using V = BitmapVerdict;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < kFileHeaderBytes + kOs2HeaderBytes) return V::kNotBmp;
    if (bytes[0] != 'B' || bytes[1] != 'M') return V::kNotBmp;
    uint64_t pixelOffset = U32(bytes + 10);
    const uint8_t* info = bytes + kFileHeaderBytes;
    uint64_t infoSize = U32(info);
    if (infoSize == kOs2HeaderBytes) return V::kOs2Header;
    if (infoSize < kInfoHeaderBytes || kFileHeaderBytes + infoSize > size) return V::kDamagedHeader;

    int32_t width = int32_t(U32(info + 4));
    int32_t rawHeight = int32_t(U32(info + 8));
    uint16_t planes = U16(info + 12);
    uint16_t bitCount = U16(info + 14);
    uint32_t compression = U32(info + 16);
    uint64_t colorsUsed = U32(info + 32);
    if (planes != 1) return V::kPlanes;
    if (width < 1 || width > kMaxBitmapSide) return V::kSides;
    // Both signs are fine; INT32_MIN has no positive counterpart.
    if (rawHeight == 0 || rawHeight < -kMaxBitmapSide || rawHeight > kMaxBitmapSide) return V::kSides;
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return V::kBitDepth;
    }
    // Run-length and embedded formats have no fixed row size.
    if (compression == kCompressionRle8) return V::kRle8;
    if (compression == kCompressionRle4) return V::kRle4;
    if (compression == kCompressionBitfields) {
        if (bitCount != 16 && bitCount != 32) return V::kCompression;
    } else if (compression != kCompressionRgb) {
        return V::kCompression;
    }

    // What GDI reads behind the header: three masks for BI_BITFIELDS with a
    // plain info header, then the colour table.
    uint64_t masks =
        (compression == kCompressionBitfields && infoSize == kInfoHeaderBytes) ? 12 : 0;
    uint64_t colors = colorsUsed;
    if (bitCount <= 8) {
        uint64_t most = uint64_t(1) << bitCount;
        if (colors == 0) colors = most;
        if (colors > most) return V::kColourTable;
    } else if (colors > 256) {
        return V::kColourTable;
    }
    uint64_t tableEnd = kFileHeaderBytes + infoSize + masks + colors * 4;
    if (tableEnd > size) return V::kColourTable;

    uint64_t height = rawHeight < 0 ? uint64_t(-int64_t(rawHeight)) : uint64_t(rawHeight);
    uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    // GDI reads the pixels from the offset on and the colours after the
    // header: an offset before the table's end draws table bytes as pixels.
    if (pixelOffset < tableEnd) return V::kPixelsInsideTable;
    if (pixelOffset > size || stride * height > size - pixelOffset) return V::kTruncated;

    if (layout) {
        layout->infoOffset = kFileHeaderBytes;
        layout->pixelOffset = uint32_t(pixelOffset);
        layout->width = width;
        layout->height = int32_t(height);
        layout->topDown = rawHeight < 0;
    }
    return V::kAccepted;
}

static_assert(kMaxBitmapSide == 8192, "the refusal of kSides names the limit");

const char* DescribeBitmapVerdict(BitmapVerdict verdict) {
    switch (verdict) {
        case BitmapVerdict::kAccepted:
            return "it is shown";
        case BitmapVerdict::kNotBmp:
            return "it is not a BMP file (no \"BM\" signature); save it as a 24-bit BMP";
        case BitmapVerdict::kOs2Header:
            return "its OS/2 1.x header is not supported; save it as a Windows 24-bit BMP";
        case BitmapVerdict::kDamagedHeader:
            return "its info header is damaged (its size is wrong or runs past the end); save it "
                   "again as a 24-bit BMP";
        case BitmapVerdict::kPlanes:
            return "more than one colour plane is not supported; save it as 24-bit";
        case BitmapVerdict::kSides:
            return "a width or height of 0 or over 8192 pixels is not supported; resize it";
        case BitmapVerdict::kBitDepth:
            return "only 1, 4, 8, 16, 24 and 32 bits per pixel are supported; save it as 24-bit";
        case BitmapVerdict::kRle8:
            return "RLE8 compression is not supported; save it as 24-bit";
        case BitmapVerdict::kRle4:
            return "RLE4 compression is not supported; save it as 24-bit";
        case BitmapVerdict::kCompression:
            return "its compression is not supported (only none, or bit fields at 16 and 32 "
                   "bits); save it as 24-bit";
        case BitmapVerdict::kColourTable:
            return "its colour table is larger than its bit depth allows or runs past the end "
                   "of the file; save it again as a 24-bit BMP";
        case BitmapVerdict::kPixelsInsideTable:
            return "its pixel offset points into its header or colour table, so table bytes "
                   "would be drawn as pixels; save it again as a 24-bit BMP";
        case BitmapVerdict::kTruncated:
            return "it is cut short: its pixel rows run past the end of the file; save it again";
    }
    return "it is not a bitmap the picture control shows";
}

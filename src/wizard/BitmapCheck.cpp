/*
 * Walks a BMP from front to back: fixed headers, header fields, colour table, pixel rows. It
 * refuses the file at the first rule that fails. Sizes and offsets taken from the file are widened
 * to 64 bits before they are added or multiplied, so that a huge field cannot wrap round and pass
 * a bounds test. The caller's layout is written only on success.
 */
#include "wizard/BitmapCheck.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionBitfields = 3;

// Reads little-endian at any alignment. Each byte is widened before its shift, which keeps the top
// one out of an int's sign bit.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

bool IsBitmapAcceptable(const void* data, size_t size, BitmapLayout* layout) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // These 54 bytes cover every fixed field read below.
    if (!bytes || size < kFileHeaderBytes + kInfoHeaderBytes) return false;
    if (bytes[0] != 'B' || bytes[1] != 'M') return false;
    uint64_t pixelOffset = U32(bytes + 10);
    const uint8_t* info = bytes + kFileHeaderBytes;
    uint64_t infoSize = U32(info);
    if (infoSize < kInfoHeaderBytes || kFileHeaderBytes + infoSize > size) return false;

    int32_t width = int32_t(U32(info + 4));
    int32_t rawHeight = int32_t(U32(info + 8));
    uint16_t planes = U16(info + 12);
    uint16_t bitCount = U16(info + 14);
    uint32_t compression = U32(info + 16);
    uint64_t colorsUsed = U32(info + 32);
    if (planes != 1) return false;
    if (width < 1 || width > kMaxBitmapSide) return false;
    // Both signs are fine; INT32_MIN has no positive counterpart.
    if (rawHeight == 0 || rawHeight < -kMaxBitmapSide || rawHeight > kMaxBitmapSide) return false;
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return false;
    }
    if (compression == kCompressionBitfields) {
        if (bitCount != 16 && bitCount != 32) return false;
    } else if (compression != kCompressionRgb) {
        return false;  // run-length and embedded formats have no fixed row size
    }

    // What GDI reads behind the header: three masks for BI_BITFIELDS with a
    // plain info header, then the colour table.
    uint64_t masks =
        (compression == kCompressionBitfields && infoSize == kInfoHeaderBytes) ? 12 : 0;
    uint64_t colors = colorsUsed;
    if (bitCount <= 8) {
        uint64_t most = uint64_t(1) << bitCount;
        // Zero stands for a full table: 256 entries at 8 bits, which puts tableEnd at 14 + 40 +
        // 1024 = 1078.
        if (colors == 0) colors = most;
        if (colors > most) return false;
    } else if (colors > 256) {
        return false;
    }
    uint64_t tableEnd = kFileHeaderBytes + infoSize + masks + colors * 4;
    if (tableEnd > size) return false;

    uint64_t height = rawHeight < 0 ? uint64_t(-int64_t(rawHeight)) : uint64_t(rawHeight);
    // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, rounded up to 96, so 12 bytes.
    uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    if (pixelOffset < kFileHeaderBytes + infoSize) return false;
    // The offset is tested first, because size - pixelOffset would wrap if it lay beyond the end.
    if (pixelOffset > size || stride * height > size - pixelOffset) return false;

    if (layout) {
        layout->infoOffset = kFileHeaderBytes;
        layout->pixelOffset = uint32_t(pixelOffset);
        layout->width = width;
        layout->height = int32_t(height);
        layout->topDown = rawHeight < 0;
    }
    return true;
}

// BMP files made in memory for the picture tests: a sound one and the
// damaged ones the picture control must refuse.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct BmpSpec {
    int32_t width = 4;
    int32_t height = 3;  // negative: top-down
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
};

inline void PutU32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}
inline void PutU16(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}

// File header, 40-byte info header, colour table, rows.
inline std::string MakeBmp(const BmpSpec& spec) {
    uint32_t colors = spec.bitCount <= 8 ? (spec.colorsUsed ? spec.colorsUsed : 1u << spec.bitCount)
                                         : spec.colorsUsed;
    uint32_t stride = ((uint32_t(spec.width) * spec.bitCount + 31) / 32) * 4;
    uint32_t rows = uint32_t(spec.height < 0 ? -spec.height : spec.height);
    uint32_t offset = 14 + 40 + colors * 4;
    std::string s(offset + size_t(stride) * rows, '\0');
    s[0] = 'B';
    s[1] = 'M';
    PutU32(s, 2, uint32_t(s.size()));
    PutU32(s, 10, offset);
    PutU32(s, 14, 40);
    PutU32(s, 18, uint32_t(spec.width));
    PutU32(s, 22, uint32_t(spec.height));
    PutU16(s, 26, 1);
    PutU16(s, 28, spec.bitCount);
    PutU32(s, 30, spec.compression);
    PutU32(s, 46, spec.colorsUsed);
    for (size_t i = offset; i < s.size(); ++i) s[i] = char(i * 7);
    return s;
}

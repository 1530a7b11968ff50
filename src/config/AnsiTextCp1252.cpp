#include "config/AnsiText.h"

#include <cstdint>

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes Windows leaves undefined map
// to the C1 control of the same value, as Windows' own table does.
const char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int ToCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c) return 0x80 + i;
    }
    return -1;
}

}  // namespace

bool ConvertWideToAnsi(const FSWCHAR* text, char* out, size_t outSize) {
    if (outSize == 0) return false;
    size_t n = 0;
    for (; text[n] != 0; ++n) {
        int b = ToCp1252(text[n]);
        if (b < 0 || n + 1 >= outSize) {
            out[0] = 0;
            return false;
        }
        out[n] = static_cast<char>(static_cast<uint8_t>(b));
    }
    out[n] = 0;
    return true;
}

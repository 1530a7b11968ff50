// ASCII letters compared without case, every other byte as it is. Names in
// scripts, archives and the XML tree are matched this way: a code-page or
// locale-aware fold would make the same script match differently on
// another system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

inline uint8_t AsciiLower(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c;
}

// Orders like strcmp on the folded bytes (as unsigned). Null counts as "".
inline int CompareAsciiNoCase(const char* a, const char* b) {
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a ? a : "");
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b ? b : "");
    for (;; ++x, ++y) {
        uint8_t p = AsciiLower(*x), q = AsciiLower(*y);
        if (p != q || !p) return p - q;
    }
}

// Equal texts; a null on either side is never equal.
inline bool EqualsAsciiNoCase(const char* a, const char* b) {
    return a && b && CompareAsciiNoCase(a, b) == 0;
}

// The same for UTF-16 texts: only the ASCII letters fold.
inline bool EqualsAsciiNoCase(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        wchar_t p = (*a >= L'A' && *a <= L'Z') ? wchar_t(*a + (L'a' - L'A')) : *a;
        wchar_t q = (*b >= L'A' && *b <= L'Z') ? wchar_t(*b + (L'a' - L'A')) : *b;
        if (p != q) return false;
        if (!p) return true;
    }
}

// The first n bytes of each, NULs included.
inline bool EqualsAsciiNoCase(const void* a, const void* b, size_t n) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < n; ++i)
        if (AsciiLower(x[i]) != AsciiLower(y[i])) return false;
    return true;
}

}  // namespace vorn

/*
 * Builds, moves and frees one heap-allocated wide text. The copying and converting constructors
 * fill a new buffer completely and hand it to Adopt last, so an early return leaves the default
 * null pointer and length 0. Buffers must come from new[], because they are freed with delete[].
 */
#include "config/OwnedWideString.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

OwnedWideString::OwnedWideString(const wchar_t* text)
    : OwnedWideString(text, text ? wcslen(text) : 0) {}

OwnedWideString::OwnedWideString(const wchar_t* text, size_t length) {
    if (!text) return;
    // The limit is tested before text[n] is read, so the source needs no terminator within length:
    // 3 on "abcdef" copies "abc".
    size_t n = 0;
    while (n < length && text[n]) ++n;
    wchar_t* copy = new (std::nothrow) wchar_t[n + 1];
    if (!copy) return;
    memcpy(copy, text, n * sizeof(wchar_t));
    copy[n] = 0;
    Adopt(copy, n);
}

OwnedWideString::OwnedWideString(const char* ansiText) {
    if (!ansiText || !*ansiText) return;
    // The first call measures (terminator included), the second converts.
    int needed = MultiByteToWideChar(CP_ACP, 0, ansiText, -1, nullptr, 0);
    if (needed <= 0) return;
    wchar_t* copy = new (std::nothrow) wchar_t[needed];
    if (!copy) return;
    int written = MultiByteToWideChar(CP_ACP, 0, ansiText, -1, copy, needed);
    if (written <= 0) {
        delete[] copy;
        return;
    }
    // The returned count includes the terminator: "abc" gives 4, so index 3 is set to 0 and the
    // stored length is 3.
    copy[written - 1] = 0;
    Adopt(copy, static_cast<size_t>(written - 1));
}

OwnedWideString::~OwnedWideString() {
    delete[] text_;
}

OwnedWideString::OwnedWideString(OwnedWideString&& other) noexcept
    : text_(other.text_), length_(other.length_) {
    other.text_ = nullptr;
    other.length_ = 0;
}

OwnedWideString& OwnedWideString::operator=(OwnedWideString&& other) noexcept {
    if (this != &other) {
        delete[] text_;
        text_ = std::exchange(other.text_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

void OwnedWideString::Adopt(wchar_t* text, size_t length) {
    delete[] text_;
    text_ = text;
    length_ = length;
}

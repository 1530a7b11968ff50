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
    copy[written - 1] = 0;
    Adopt(copy, static_cast<size_t>(written - 1));
}

OwnedWideString::~OwnedWideString() {
    delete[] m_Text;
}

OwnedWideString::OwnedWideString(OwnedWideString&& other) noexcept
    : m_Text(other.m_Text), m_Length(other.m_Length) {
    other.m_Text = nullptr;
    other.m_Length = 0;
}

OwnedWideString& OwnedWideString::operator=(OwnedWideString&& other) noexcept {
    if (this != &other) {
        delete[] m_Text;
        m_Text = std::exchange(other.m_Text, nullptr);
        m_Length = std::exchange(other.m_Length, 0);
    }
    return *this;
}

void OwnedWideString::Adopt(wchar_t* text, size_t length) {
    delete[] m_Text;
    m_Text = text;
    m_Length = length;
}

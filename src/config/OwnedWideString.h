// The one owning text type of the setup: a heap copy of a NUL-terminated
// UTF-16 string, freed with its holder. Text lookups return it by value.
#pragma once

#include <cstddef>

class OwnedWideString {
public:
    OwnedWideString() = default;
    // Copies the text; null gives an empty string.
    explicit OwnedWideString(const wchar_t* text);
    // Copies at most length characters of text (stops early at a NUL).
    OwnedWideString(const wchar_t* text, size_t length);
    // Converts an 8-bit text from the ANSI code page; null gives an empty string.
    explicit OwnedWideString(const char* ansiText);
    ~OwnedWideString();

    OwnedWideString(OwnedWideString&& other) noexcept;
    OwnedWideString& operator=(OwnedWideString&& other) noexcept;
    OwnedWideString(const OwnedWideString&) = delete;
    OwnedWideString& operator=(const OwnedWideString&) = delete;

    // Never null: an empty text when nothing is held (also after an
    // allocation failure, which leaves the holder empty).
    const wchar_t* Get() const { return text_ ? text_ : L""; }
    size_t Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }

private:
    void Adopt(wchar_t* text, size_t length);

    wchar_t* text_ = nullptr;
    size_t length_ = 0;
};

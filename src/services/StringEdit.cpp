#include "services/StringEdit.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {

size_t Length(const char* s) {
    return strlen(s);
}
size_t Length(const wchar_t* s) {
    return wcslen(s);
}

template <class Ch>
const Ch* Find(const Ch* text, const Ch* needle, size_t needleLen) {
    for (; *text; ++text) {
        // Compares one character at a time so the scan stops at the
        // terminator instead of reading past a short remainder.
        size_t i = 0;
        while (i < needleLen && text[i] == needle[i]) ++i;
        if (i == needleLen) return text;
    }
    return nullptr;
}

template <class Ch>
void InsertSpacesT(Ch* text, size_t pos, size_t n) {
    size_t len = Length(text);
    if (pos > len) pos = len;
    memmove(text + pos + n, text + pos, (len - pos + 1) * sizeof(Ch));
    for (size_t i = 0; i < n; ++i) text[pos + i] = Ch(' ');
}

template <class Ch>
void DeleteCharsT(Ch* text, size_t pos, size_t n) {
    size_t len = Length(text);
    if (pos > len) return;
    if (n > len - pos) n = len - pos;
    memmove(text + pos, text + pos + n, (len - pos - n + 1) * sizeof(Ch));
}

// Makes the range [pos, pos + oldLen) exactly newLen characters wide.
template <class Ch>
void ResizeRange(Ch* text, size_t pos, size_t oldLen, size_t newLen) {
    if (newLen > oldLen)
        InsertSpacesT(text, pos, newLen - oldLen);
    else if (newLen < oldLen)
        DeleteCharsT(text, pos, oldLen - newLen);
}

// The one replace-every loop. Unbounded callers pass capacity SIZE_MAX.
// restart: after a replacement that cannot form the needle again, search
// from the start once more; otherwise go on after the inserted text.
template <class Ch>
void ReplaceEachT(const Ch* needle, const Ch* replacement, Ch* text, size_t capacity,
                  bool restart) {
    size_t needleLen = Length(needle);
    if (needleLen == 0) return;
    size_t replLen = Length(replacement);
    // Searching from the start again would find the needle inside its own
    // replacement forever, and a longer replacement can form the needle anew
    // with the text around it and grow the text without end: such
    // replacements are scanned past instead. Shorter ones shrink the text, so
    // the search may start again.
    bool selfContaining = replLen > needleLen || Find(replacement, needle, needleLen) != nullptr;
    size_t from = 0;
    for (;;) {
        Ch* hit = const_cast<Ch*>(Find(text + from, needle, needleLen));
        if (!hit) return;
        size_t pos = size_t(hit - text);
        if (replLen > needleLen && Length(text) - needleLen + replLen + 1 > capacity) {
            from = pos + needleLen;  // does not fit: stays as written
            continue;
        }
        ResizeRange(text, pos, needleLen, replLen);
        memcpy(text + pos, replacement, replLen * sizeof(Ch));
        from = (restart && !selfContaining) ? 0 : pos + replLen;
    }
}

}  // namespace

void InsertSpaces(char* text, size_t pos, size_t n) {
    InsertSpacesT(text, pos, n);
}
void InsertSpaces(wchar_t* text, size_t pos, size_t n) {
    InsertSpacesT(text, pos, n);
}
void DeleteChars(char* text, size_t pos, size_t n) {
    DeleteCharsT(text, pos, n);
}
void DeleteChars(wchar_t* text, size_t pos, size_t n) {
    DeleteCharsT(text, pos, n);
}

void ReplaceAll(const char* needle, const char* replacement, char* text) {
    ReplaceEachT(needle, replacement, text, SIZE_MAX, true);
}
void ReplaceAll(const wchar_t* needle, const wchar_t* replacement, wchar_t* text) {
    ReplaceEachT(needle, replacement, text, SIZE_MAX, true);
}

void ReplaceEveryBounded(const wchar_t* needle, const wchar_t* replacement, wchar_t* text,
                         size_t capacity) {
    ReplaceEachT(needle, replacement, text, capacity, false);
}

bool ReplaceRange(size_t start, size_t length, const wchar_t* replacement, wchar_t* text,
                  size_t capacity) {
    size_t len = wcslen(text);
    if (start > len) return false;
    if (length > len - start) length = len - start;
    size_t replLen = wcslen(replacement);
    if (replLen > length && len - length + replLen + 1 > capacity) return false;
    ResizeRange(text, start, length, replLen);
    memcpy(text + start, replacement, replLen * sizeof(wchar_t));
    return true;
}

void FormatWithText(wchar_t* buffer, size_t capacity, const wchar_t* text,
                    const wchar_t* argument) {
    if (!buffer || capacity == 0) return;
    size_t out = 0;
    auto put = [&](wchar_t c) {
        if (out + 1 < capacity) buffer[out++] = c;
    };
    for (const wchar_t* p = text ? text : L""; *p; ++p) {
        if (p[0] == L'%' && (p[1] == L's' || p[1] == L'S')) {
            for (const wchar_t* a = argument ? argument : L""; *a; ++a) put(*a);
            ++p;
        } else if (p[0] == L'%' && p[1] == L'%') {
            put(L'%');
            ++p;
        } else {
            put(*p);
        }
    }
    buffer[out] = 0;
}

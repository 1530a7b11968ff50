// Replacing every occurrence of a needle inside a bounded UTF-16 buffer.
#pragma once

#include <cstddef>

// Replaces the occurrences from left to right, going on after each inserted
// text, so a replacement that holds the needle is not searched again. An
// occurrence whose replacement would not fit capacity (terminator included)
// stays as written.
void ReplaceEveryBounded(const wchar_t* needle, const wchar_t* replacement, wchar_t* text,
                         size_t capacity);

// In-place editing of NUL-terminated strings, 8-bit and UTF-16. The caller's
// buffer must have room for any growth; only ReplaceEveryBounded and
// ReplaceRange check a capacity.
// Positions and counts past the end of the text are clamped to it.
#pragma once

#include <cstddef>

// Moves the text from pos (terminator included) n characters right and
// fills the gap with spaces.
void InsertSpaces(char* text, size_t pos, size_t n);
void InsertSpaces(wchar_t* text, size_t pos, size_t n);

// Removes n characters at pos.
void DeleteChars(char* text, size_t pos, size_t n);
void DeleteChars(wchar_t* text, size_t pos, size_t n);

// Replaces every occurrence of needle by replacement, searching from the
// start again after each one. When the replacement itself contains the
// needle, the search goes on after the inserted text instead, so that the
// call ends. An empty needle changes nothing.
void ReplaceAll(const char* needle, const char* replacement, char* text);
void ReplaceAll(const wchar_t* needle, const wchar_t* replacement, wchar_t* text);

// Replaces the occurrences from left to right, going on after each inserted
// text, so a replacement that holds the needle is not searched again. An
// occurrence whose replacement would not fit capacity (terminator included)
// stays as written. An empty needle changes nothing.
void ReplaceEveryBounded(const wchar_t* needle, const wchar_t* replacement, wchar_t* text,
                         size_t capacity);

// Replaces length characters at start by replacement. A longer replacement
// is made only when the new text with its terminator fits capacity
// characters; otherwise the text is left unchanged and false returned.
bool ReplaceRange(size_t start, size_t length, const wchar_t* replacement, wchar_t* text,
                  size_t capacity);

// A localised text with one text argument, never used as a format: each
// "%s" (or "%S") takes the argument and "%%" gives "%"; any other "%" stays
// as written, so a text can never make a formatting read arguments that
// are not there. Cut to capacity, always terminated.
void FormatWithText(wchar_t* buffer, size_t capacity, const wchar_t* text, const wchar_t* argument);

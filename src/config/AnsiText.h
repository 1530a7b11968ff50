// Conversion of 16-bit file names to the ANSI code page the archive names are
// stored in. On Windows this is the system's code page; elsewhere (the packer
// on Linux, the sanitizer builds) it is Windows-1252.
#pragma once

#include <cstddef>

#ifdef _WIN32
typedef wchar_t FSWCHAR;
#else
typedef char16_t FSWCHAR;
#endif
static_assert(sizeof(FSWCHAR) == 2, "file names are UTF-16");

// Converts the NUL-terminated text to the ANSI code page into out, NUL
// included. Returns false, with out holding an empty text, when the result
// needs more than outSize bytes or the code page lacks one of the characters
// (a substituted "?" could name another file).
bool ConvertWideToAnsi(const FSWCHAR* text, char* out, size_t outSize);

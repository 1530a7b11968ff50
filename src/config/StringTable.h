// The reader of one string table (".sch"): UTF-8 lines ended by a line feed,
// three header lines, then entries «lang_<name> date time "text"». Win32-free
// so that it also runs under the sanitizers.
#pragma once

#include <cstddef>

// Longest language token that can match, in bytes.
constexpr size_t kLanguageTokenMax = 63;

enum class StringTableResult {
    kFound,    // *textStart/*textLength give the raw text (escapes unresolved)
    kNoEntry,  // no line for the language, or its line has no double quote
};

// Finds the first entry line of languageName (compared without regard to the
// case of ASCII letters; null matches nothing). A carriage return ends a
// line's text; a last line without a line feed is never read.
StringTableResult FindStringTableEntry(const char* table, size_t length, const char* languageName,
                                       size_t* textStart, size_t* textLength);

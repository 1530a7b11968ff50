/*
 * Finds one language's text in a table held in memory and returns it as an offset and a length, so
 * nothing is copied. FindStringTableEntry walks the lines, TokenNamesLanguage compares the first
 * word of each entry, and the first match decides the result. The outputs are written only for
 * kFound.
 */
#include "config/StringTable.h"

#include <cstring>

#include "vornSys/AsciiCase.h"

namespace {

constexpr char kTokenPrefix[] = "lang_";
constexpr size_t kTokenPrefixLength = sizeof(kTokenPrefix) - 1;
constexpr size_t kHeaderLines = 3;

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// The prefix is matched with case, the name without.
bool TokenNamesLanguage(const char* token, size_t length, const char* name) {
    // The length is checked first, so memcmp cannot read past the token.
    if (length > kLanguageTokenMax || length < kTokenPrefixLength) return false;
    if (memcmp(token, kTokenPrefix, kTokenPrefixLength) != 0) return false;
    size_t nameLength = strlen(name);
    if (length - kTokenPrefixLength != nameLength) return false;
    return vorn::EqualsAsciiNoCase(token + kTokenPrefixLength, name, nameLength);
}

}  // namespace

StringTableResult FindStringTableEntry(const char* table, size_t length, const char* languageName,
                                       size_t* textStart, size_t* textLength) {
    if (!table || !languageName) return StringTableResult::kNoEntry;
    size_t pos = 0;
    // Skips a UTF-8 byte order mark; returned offsets still count from the start of table.
    if (length >= 3 && memcmp(table, "\xEF\xBB\xBF", 3) == 0) pos = 3;
    size_t lineNumber = 0;
    while (pos < length) {
        const char* lf = static_cast<const char*>(memchr(table + pos, '\n', length - pos));
        if (!lf) break;  // an unterminated last line is not an entry
        size_t lineStart = pos;
        size_t lineEnd = static_cast<size_t>(lf - table);
        // Advances before any continue below, so a skipped line cannot be read again.
        pos = lineEnd + 1;
        if (lineNumber++ < kHeaderLines) continue;
        const char* cr =
            static_cast<const char*>(memchr(table + lineStart, '\r', lineEnd - lineStart));
        if (cr) lineEnd = static_cast<size_t>(cr - table);

        size_t tokenStart = lineStart;
        while (tokenStart < lineEnd && IsSpace(table[tokenStart])) ++tokenStart;
        size_t tokenEnd = tokenStart;
        while (tokenEnd < lineEnd && !IsSpace(table[tokenEnd])) ++tokenEnd;
        if (!TokenNamesLanguage(table + tokenStart, tokenEnd - tokenStart, languageName)) continue;

        // In a line holding lang_en 1 2 "Hi" the opening quote is at offset 12 and the line ends
        // at 16, so the text starts at 13 with length 16 - 1 - 13 = 2.
        const char* quote =
            static_cast<const char*>(memchr(table + lineStart, '"', lineEnd - lineStart));
        // A matching line without a quote ends the search; later lines for the language are not
        // tried.
        if (!quote) return StringTableResult::kNoEntry;
        // The text runs to the line's last byte, which is left out: normally
        // the closing quote, so quotes inside the text stay part of it.
        size_t start = static_cast<size_t>(quote - table) + 1;
        *textStart = start;
        *textLength = lineEnd > start ? lineEnd - 1 - start : 0;
        return StringTableResult::kFound;
    }
    return StringTableResult::kNoEntry;
}

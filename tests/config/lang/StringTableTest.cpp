/*
 * Checks the search that finds one language's text in a string table held in memory. The search
 * gets a table, its length and a language name, and reports a start and length inside the table
 * instead of a copy. Lookup turns that range into a string, so a case is just a table, a language
 * and the expected text.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/StringTable.h"

namespace {

// Three lines stand before the entries; the search passes over them whatever they hold, so a table
// with only two loses its first entry.
const std::string kHeader = "Version 1\r\nTextEntry\r\nline0\r\n";

// The entry's text for the language, or "<none>".
std::string Lookup(const std::string& table, const char* language) {
    size_t start = 0, length = 0;
    if (FindStringTableEntry(table.data(), table.size(), language, &start, &length) !=
        StringTableResult::kFound)
        return "<none>";
    // substr shortens a range that runs past the end without complaint, so the bound needs its own
    // check.
    EXPECT_LE(start + length, table.size());
    return table.substr(start, length);
}

}  // namespace

TEST(StringTable, EntryLines) {
    // With the five bytes of "lang_" these names make tokens of 63 and 64 bytes, the longest that
    // is found and the first that is not.
    const std::string name58(58, 'a'), name59(59, 'a');
    // The text starts after the line's first quote and runs to the line's end less one byte,
    // normally the closing quote. Nothing checks that this byte is a quote: "open loses its n,
    // while quotes further in are kept.
    struct Case {
        const char* name;
        std::string table;
        const char* language;
        const char* expected;
    } cases[] = {
        {"plain", kHeader + "lang_english 2008-11-11 15:15:00 \"Cancel\"\r\n", "English", "Cancel"},
        {"line feed only", kHeader + "lang_english d t \"Cancel\"\n", "english", "Cancel"},
        {"first line wins", kHeader + "lang_german d t \"Eins\"\r\nlang_german d t \"Zwei\"\r\n",
         "German", "Eins"},
        {"other language", kHeader + "lang_english d t \"Cancel\"\r\n", "German", "<none>"},
        {"prefix has case", kHeader + "LANG_english d t \"x\"\r\n", "English", "<none>"},
        {"name has none", kHeader + "lang_ENGLISH d t \"x\"\r\n", "english", "x"},
        {"a longer name is another", kHeader + "lang_englishx d t \"x\"\r\n", "english", "<none>"},
        {"inner quotes stay", kHeader + "lang_english d t \"say \"hi\"\"\r\n", "English",
         "say \"hi\""},
        {"last byte dropped", kHeader + "lang_english d t \"open\r\n", "English", "ope"},
        {"quote last", kHeader + "lang_english d t \"\r\n", "English", ""},
        {"empty text", kHeader + "lang_english d t \"\"\r\n", "English", ""},
        {"no quote ends the search",
         kHeader + "lang_english d t none\r\nlang_english d t \"later\"\r\n", "English", "<none>"},
        {"carriage return ends the text", kHeader + "lang_english d t \"kept\"\rgone\"\n",
         "English", "kept"},
        {"unterminated last line", kHeader + "lang_english d t \"never\"", "English", "<none>"},
        {"only two header lines", "Version 1\r\nTextEntry\r\nlang_english d t \"x\"\r\n", "English",
         "<none>"},
        {"header lines never match",
         "lang_english d t \"h\"\r\nb\r\nc\r\nlang_english d t \"e\"\r\n", "English", "e"},
        {"byte-order mark", "\xEF\xBB\xBF" + kHeader + "lang_english d t \"x\"\r\n", "English",
         "x"},
        {"leading blanks", kHeader + "  \tlang_english d t \"x\"\r\n", "English", "x"},
        {"tab after token", kHeader + "lang_english\td t \"x\"\r\n", "English", "x"},
        {"escapes left raw", kHeader + "lang_english d t \"a\\nb\"\r\n", "English", "a\\nb"},
        {"token of 63 bytes", kHeader + "lang_" + name58 + " d t \"x\"\r\n", name58.c_str(), "x"},
        {"token of 64 bytes", kHeader + "lang_" + name59 + " d t \"x\"\r\n", name59.c_str(),
         "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lookup(c.table, c.language), c.expected);
    }
}

TEST(StringTable, NothingToRead) {
    size_t start = 0, length = 0;
    // The entry ends in CR LF. Taking one byte off the length below removes just the line feed,
    // and a line without one is no entry, even with its closing quote and carriage return in
    // place.
    std::string table = kHeader + "lang_english d t \"x\"\r\n";
    EXPECT_EQ(FindStringTableEntry(table.data(), table.size(), nullptr, &start, &length),
              StringTableResult::kNoEntry);
    EXPECT_EQ(FindStringTableEntry(nullptr, 0, "English", &start, &length),
              StringTableResult::kNoEntry);
    // The length given is the end: bytes past it are not read.
    EXPECT_EQ(FindStringTableEntry(table.data(), table.size() - 1, "English", &start, &length),
              StringTableResult::kNoEntry);
}

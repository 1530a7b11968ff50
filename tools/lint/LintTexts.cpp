// String tables: the syntax of their entries, and every key that the program
// or the script shows, per language of the script.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "LintInternal.h"
#include "LintValues.h"
#include "config/MemFileSystem.h"
#include "config/ProgramTexts.h"
#include "config/StringTable.h"
#include "vornSys/AsciiCase.h"

namespace {

constexpr size_t kHeaderLines = 3;
constexpr char kKeyPrefix[] = "localID_";
// sizeof counts the terminating zero, so one is taken off: 9 - 1 = 8 characters.
constexpr size_t kKeyPrefixLength = sizeof(kKeyPrefix) - 1;

bool IsDigits(const std::string& text, size_t at, size_t count) {
    // The range is checked first, so a word that is too short gives false instead of being read
    // past its end.
    if (at + count > text.size()) return false;
    for (size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Tests the shape only, not the calendar: "0000-00-00" passes.
bool IsDate(const std::string& w) {
    return w.size() == 10 && IsDigits(w, 0, 4) && w[4] == '-' && IsDigits(w, 5, 2) && w[7] == '-' &&
           IsDigits(w, 8, 2);
}

bool IsTime(const std::string& w) {
    return w.size() == 8 && IsDigits(w, 0, 2) && w[2] == ':' && IsDigits(w, 3, 2) && w[5] == ':' &&
           IsDigits(w, 6, 2);
}

std::string Lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(vorn::AsciiLower(static_cast<uint8_t>(c)));
    return out;
}

// A broken entry is skipped (its text falls back to the key), so it is a
// warning; the table is then not checked again key by key.
void LintTable(LintRun& run, const ArchiveEntry& entry) {
    bool faulty = false;
    struct Mark {
        LintRun& run;
        const ArchiveEntry& entry;
        const bool& faulty;
        ~Mark() {
            if (faulty) run.faultyTables.push_back(entry.display);
        }
    } mark{run, entry, faulty};
    auto broken = [&](int line, const std::string& message) {
        run.Add(entry.display, line, Severity::kWarning, message);
        faulty = true;
    };
    std::string bytes;
    if (!run.ReadEntry(entry, bytes)) {
        run.Add(entry.display, 1, Severity::kError, "cannot be read");
        faulty = true;
        return;
    }
    size_t pos = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 0;
    std::vector<std::string> tokens;
    while (pos < bytes.size()) {
        ++line;
        size_t lf = bytes.find('\n', pos);
        if (lf == std::string::npos) {
            broken(line, "the last line has no line feed; the setup never reads it");
            return;
        }
        std::string text = bytes.substr(pos, lf - pos);
        pos = lf + 1;
        if (static_cast<size_t>(line) <= kHeaderLines) continue;
        size_t cr = text.find('\r');
        if (cr != std::string::npos) text.resize(cr);
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        size_t end = text.find_first_of(" \t", start);
        std::string token = text.substr(start, end == std::string::npos ? end : end - start);
        if (token.compare(0, 5, "lang_") != 0 || token.size() == 5) {
            broken(line, Quoted(token) +
                             " is not a language token: an entry begins with \"lang_\" "
                             "(in lower case) and the language's name");
            continue;
        }
        if (token.size() > kLanguageTokenMax) {
            broken(line, "the language token is longer than " + std::to_string(kLanguageTokenMax) +
                             " bytes and never matches");
            continue;
        }
        size_t quote = text.find('"');
        if (quote == std::string::npos) {
            broken(line, "the entry has no text in double quotes; the setup shows its fallback");
            continue;
        }
        std::string folded = Lowered(token);
        bool repeated = false;
        for (const std::string& t : tokens) repeated |= t == folded;
        if (repeated)
            run.Add(entry.display, line, Severity::kWarning,
                    "a second entry for " + Quoted(token) + " is never read");
        tokens.push_back(folded);
        // Date and time are informational, but an entry without them is
        // likely a mistyped line.
        std::string middle =
            text.substr(end == std::string::npos ? text.size() : end, quote - std::min(quote, end));
        size_t a = middle.find_first_not_of(" \t");
        size_t b = a == std::string::npos ? a : middle.find_first_of(" \t", a);
        std::string date = a == std::string::npos ? "" : middle.substr(a, b - a);
        size_t c = b == std::string::npos ? b : middle.find_first_not_of(" \t", b);
        size_t d = c == std::string::npos ? c : middle.find_first_of(" \t", c);
        std::string time = c == std::string::npos ? "" : middle.substr(c, d - c);
        if (!IsDate(date) || !IsTime(time))
            run.Add(entry.display, line, Severity::kWarning,
                    "the entry lacks its date and time (YYYY-MM-DD HH:MM:SS) before the text");
        if (text.size() < quote + 2 || text.back() != '"')
            run.Add(entry.display, line, Severity::kWarning,
                    "the text does not end with a double quote; the setup drops its last "
                    "character");
        if (!ReadsAsUtf8(text, nullptr))
            broken(line, "the entry is not UTF-8 text; the setup shows it garbled");
    }
}

// The number of lines of a table, for pointing past its last entry.
int LineCount(const LintRun& run, const ArchiveEntry& entry) {
    std::string bytes;
    if (!run.ReadEntry(entry, bytes)) return 1;
    // Starts at 1, so a table that ends in a line feed gives the line after its last entry: three
    // line feeds give 4.
    int lines = 1;
    for (char c : bytes) lines += c == '\n';
    return lines;
}

// Drops the prefix whatever its case, so "LOCALID_Title" and "Title" both lead to the table
// "Title.sch".
std::string ShortKey(const std::string& key) {
    if (key.size() >= kKeyPrefixLength &&
        Lowered(key.substr(0, kKeyPrefixLength)) == Lowered(kKeyPrefix))
        return key.substr(kKeyPrefixLength);
    return key;
}

// Checks one key in every language. `use` is where the script names it; null
// for the program's own texts, which are reported at the string table (or at
// the Languages section when the table is missing).
void CheckKey(LintRun& run, const std::string& key, const KeyUse* use) {
    std::string table = ShortKey(key) + ".sch";
    const ArchiveEntry* entry = run.FindEntry(kLocal, table);
    std::string who = use ? "" : ", which the setup shows,";
    if (!entry) {
        std::string message = Quoted(key) + who + " has no string table LOCAL/" + table;
        if (use) {
            run.Add(run.scriptFiles[use->file], use->line, Severity::kWarning, message);
        } else {
            const LintNode* languages = run.FindSection("Languages");
            // Relies on run.root being set when there is no Languages section; LintProduct calls
            // LintTextKeys only with a root.
            run.AddAt(languages ? languages : run.root, Severity::kWarning, message);
        }
        return;
    }
    // A table with errors has already been reported by LintTable, and missing texts may only
    // follow from those errors.
    for (const std::string& faulty : run.faultyTables)
        if (faulty == entry->display) return;
    std::string bytes;
    if (!run.ReadEntry(*entry, bytes)) return;
    for (const LanguageRecord& language : run.languages) {
        if (!language.name) continue;
        size_t start, length;
        if (FindStringTableEntry(bytes.data(), bytes.size(), language.name, &start, &length) ==
            StringTableResult::kFound)
            continue;
        std::string message = Quoted(key) + who + " has no text for the language " +
                              Quoted(language.name) + " (a \"lang_" + Lowered(language.name) +
                              "\" line in " + entry->display + ")";
        // A key from the script is reported where the script names it. A program text has no such
        // place, so the finding points past the last entry of the table, where the missing line
        // can be added.
        if (use)
            run.Add(run.scriptFiles[use->file], use->line, Severity::kWarning, message);
        else
            run.Add(entry->display, LineCount(run, *entry), Severity::kWarning, message);
    }
}

// Whether the key has a text in the language.
bool HasText(const LintRun& run, const std::string& key, const char* language) {
    const ArchiveEntry* entry = run.FindEntry(kLocal, ShortKey(key) + ".sch");
    std::string bytes;
    size_t start, length;
    // The order matters: the entry must be known to exist before it is read, and the bytes must be
    // loaded before they are searched.
    return entry && run.ReadEntry(*entry, bytes) &&
           FindStringTableEntry(bytes.data(), bytes.size(), language, &start, &length) ==
               StringTableResult::kFound;
}

// Calls fn(language, raw text, line) for each language of the script that
// has an entry in the table.
template <typename Fn>
void ForEachText(const LintRun& run, const std::string& bytes, Fn fn) {
    for (const LanguageRecord& language : run.languages) {
        if (!language.name) continue;
        size_t start, length;
        if (FindStringTableEntry(bytes.data(), bytes.size(), language.name, &start, &length) !=
            StringTableResult::kFound)
            continue;
        int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + start, '\n'));
        fn(language, bytes.substr(start, length), line);
    }
}

// A looked-up text may name further texts ("%local:" references, expanded in
// turn); each must exist in the text's own language.
void CheckNestedKeys(LintRun& run, const ArchiveEntry& entry) {
    std::string bytes;
    if (!run.ReadEntry(entry, bytes)) return;
    ForEachText(run, bytes, [&](const LanguageRecord& language, const std::string& text, int line) {
        for (size_t at = text.find("%local:"); at != std::string::npos;
             at = text.find("%local:", at + 1)) {
            size_t end = text.find('%', at + 7);
            if (end == std::string::npos) break;
            std::string key = text.substr(at + 7, end - at - 7);
            if (!HasText(run, key, language.name))
                run.Add(entry.display, line, Severity::kWarning,
                        "the " + Quoted(language.name) + " text names " + Quoted(key) +
                            ", which has no text in that language");
            at = end;
        }
    });
}

// The placeholders that the setup fills in by name before the program puts
// its values in; what they hold is no conversion of the text.
constexpr const char* kNamedPlaceholders[] = {"%GAME_NAME%", "%VERSION%", "%PATCH_NAME%",
                                              "%GAME_OR_PATCH_NAME%"};

// The "%s"/"%S" of a text, and the first other use of "%" ("%d", a lone "%"),
// as the program's replacement reads it: "%%" is a percent sign, and named
// placeholders and "%local:"/"%var:" references are skipped whole.
struct Conversions {
    int values = 0;
    std::string other;  // empty when there is none
};

Conversions ReadConversions(const std::string& text) {
    Conversions found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        bool named = false;
        for (const char* placeholder : kNamedPlaceholders) {
            size_t length = strlen(placeholder);
            if (text.compare(i, length, placeholder) == 0) {
                i += length - 1;
                named = true;
                break;
            }
        }
        if (named) continue;
        if (text.compare(i, 7, "%local:") == 0 || text.compare(i, 5, "%var:") == 0) {
            size_t end = text.find('%', i + 1);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (next == 's' || next == 'S') {
            ++found.values;
            ++i;
        } else if (next == '%') {
            ++i;
        } else if (found.other.empty()) {
            // The conversion as printf would read it: flags, width, length
            // and the letter.
            size_t end = i + 1;
            while (end < text.size() && end < i + 8 && strchr("-+ #0123456789.lhIwL", text[end]))
                ++end;
            if (end < text.size() && isalpha(static_cast<unsigned char>(text[end]))) ++end;
            found.other = text.substr(i, end - i);
        }
    }
    return found;
}

int ValuesPassed(const char* key) {
    for (const ProgramTextValues& v : kProgramTextValues) {
        const wchar_t* w = v.key;
        const char* n = key;
        while (*w && *n && *w == static_cast<unsigned char>(*n)) ++w, ++n;
        if (!*w && !*n) return v.values;
    }
    return 0;
}

std::string Count(int n) {
    return (n == 0   ? std::string("no")
            : n == 1 ? std::string("one")
                     : std::to_string(n)) +
           " \"%s\"";
}

// The program puts its values in place of "%s" alone. A text that wants more
// values, or another conversion, shows garbage where a text is taken for a
// printf format; one with fewer leaves the value out. A text that takes no
// value is shown as written, so only a "%s" in it is a fault.
void CheckConversions(LintRun& run, const char* key) {
    const ArchiveEntry* entry = run.FindEntry(kLocal, ShortKey(key) + ".sch");
    if (!entry) return;
    for (const std::string& faulty : run.faultyTables)
        if (faulty == entry->display) return;
    std::string bytes;
    if (!run.ReadEntry(*entry, bytes)) return;
    const int passed = ValuesPassed(key);
    const std::string passes =
        "the program passes " + (passed == 0   ? std::string("no value")
                                 : passed == 1 ? std::string("one value")
                                               : std::to_string(passed) + " values");
    ForEachText(run, bytes, [&](const LanguageRecord& language, const std::string& text, int line) {
        Conversions found = ReadConversions(text);
        std::string what = "the " + Quoted(language.name) + " text of " + Quoted(key);
        if (passed && !found.other.empty())
            run.Add(entry->display, line, Severity::kError,
                    what + " has " + Quoted(found.other) +
                        ", which the program does not fill in (" + passes +
                        ", for \"%s\"; write \"%%\" for a percent sign)");
        else if (found.values > passed)
            run.Add(entry->display, line, Severity::kError,
                    what + " has " + Count(found.values) + ", but " + passes);
        else if (found.values < passed)
            run.Add(entry->display, line, Severity::kWarning,
                    what + " has " + Count(found.values) + ", but " + passes +
                        "; the message leaves it out");
    });
}

}  // namespace

void LintStringTables(LintRun& run) {
    for (const ArchiveEntry& entry : run.archives[kLocal]) {
        // The length is tested before the suffix, because size() - 4 would wrap round for a
        // shorter name.
        if (!MatchArchivePattern("*.sch", entry.name.c_str(),
                                 static_cast<uint32_t>(entry.name.size())) ||
            Lowered(entry.name).size() < 4 ||
            Lowered(entry.name).compare(entry.name.size() - 4, 4, ".sch") != 0) {
            run.Add(entry.display, 1, Severity::kWarning,
                    "not a string table (.sch); the setup never reads it");
            continue;
        }
        LintTable(run, entry);
    }
}

void LintTextKeys(LintRun& run) {
    std::vector<std::string> seen;
    for (size_t i = 0; i < kProgramTextKeyCount; ++i) {
        CheckKey(run, kProgramTextKeys[i], nullptr);
        CheckConversions(run, kProgramTextKeys[i]);
        seen.push_back(Lowered(ShortKey(kProgramTextKeys[i])));
    }
    for (const KeyUse& use : run.scriptKeys) {
        std::string folded = Lowered(ShortKey(use.key));
        bool repeated = false;
        for (const std::string& s : seen) repeated |= s == folded;
        if (repeated) continue;
        seen.push_back(folded);
        CheckKey(run, use.key, &use);
    }
    for (const ArchiveEntry& entry : run.archives[kLocal]) {
        bool faulty = false;
        for (const std::string& f : run.faultyTables) faulty |= f == entry.display;
        if (!faulty) CheckNestedKeys(run, entry);
    }
}

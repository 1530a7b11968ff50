// The command line: splitting it into tokens and the one option it knows,
// "-language=<index>". Win32-free, so that it also runs under the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>

// An ordered list of tokens, each a NUL-terminated copy the list owns.
class ArgumentList {
public:
    ArgumentList() = default;
    ~ArgumentList() { Clear(); }
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;

    void Clear();
    // Copies length characters of text; false when there is no memory.
    bool Append(const wchar_t* text, size_t length);
    uint32_t Count() const { return count_; }
    const wchar_t* At(uint32_t index) const { return items_[index]; }

private:
    wchar_t** items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

// Clears the list and appends one token per blank-separated word; a word in
// quotation marks may hold blanks, and a quotation mark opened and never
// closed runs to the end of the line. False, with the list untouched, for a
// null or empty line (and false when memory runs out, with the tokens read
// so far).
bool SplitCommandLine(const wchar_t* line, ArgumentList* list);

// The decimal number at the start of text, read like _wtoi: leading blanks,
// an optional sign, digits up to the first other character; no digits give
// 0, and a number beyond the int range is held at its end.
int ParseLeadingInt(const wchar_t* text);

// The language the command line asks for: scans the tokens after the first
// for "-language=<index>" (prefix in any case); the last one whose index is
// below languageCount wins. idAt gives the ID of the language at an index.
struct LanguageRequest {
    bool given;
    uint16_t id;  // 9 until an option sets it
};
LanguageRequest FindLanguageOption(const ArgumentList& args, uint32_t languageCount,
                                   uint16_t (*idAt)(uint32_t));

/*
 * Turns the raw command line into owned tokens and looks for the language option among them.
 * SplitCommandLine finds each token's bounds and hands them to ArgumentList, which copies the
 * characters, so the tokens outlive the line. FindLanguageOption then reads those copies and
 * passes the text after the prefix to ParseLeadingInt.
 */
#include "core/CommandLine.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <new>

void ArgumentList::Clear() {
    for (uint32_t i = 0; i < count_; ++i) delete[] items_[i];
    delete[] items_;
    items_ = nullptr;
    count_ = capacity_ = 0;
}

bool ArgumentList::Append(const wchar_t* text, size_t length) {
    if (count_ == capacity_) {
        // Room goes 8, 16, 32 and so on; only the pointers move, so earlier tokens keep their
        // addresses.
        const uint32_t grown = capacity_ ? capacity_ * 2 : 8;
        wchar_t** items = new (std::nothrow) wchar_t*[grown];
        if (!items) return false;
        if (count_) memcpy(items, items_, count_ * sizeof(wchar_t*));
        delete[] items_;
        items_ = items;
        capacity_ = grown;
    }
    wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
    // The count has not risen yet, so a failure here leaves the earlier tokens intact.
    if (!copy) return false;
    if (length) wmemcpy(copy, text, length);
    copy[length] = L'\0';
    items_[count_++] = copy;
    return true;
}

namespace {

inline bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

inline wchar_t LowerAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix; ++text, ++prefix) {
        // A text shorter than the prefix stops here, since its terminator matches no prefix
        // character. Only the text is lowered: the prefix must be lower case already.
        if (LowerAscii(*text) != *prefix) return false;
    }
    return true;
}

// The white space _wtoi skips.
inline bool IsSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

}  // namespace

bool SplitCommandLine(const wchar_t* line, ArgumentList* list) {
    if (!line || !*line) return false;
    list->Clear();
    const wchar_t* cursor = line;
    while (*cursor) {
        while (IsBlank(*cursor)) ++cursor;
        if (!*cursor) break;  // trailing blanks end the line, not another token
        const wchar_t* start;
        const wchar_t* end;
        // Quotation marks count only at the start of a token: a"b c" gives a"b and c", while ""
        // gives an empty token.
        if (*cursor == L'"') {
            start = cursor + 1;
            end = start;
            while (*end && *end != L'"') ++end;
            cursor = *end ? end + 1 : end;
        } else {
            start = cursor;
            end = start;
            while (*end && !IsBlank(*end)) ++end;
            // Steps over the one blank that ended the word, but never past the terminator.
            cursor = *end ? end + 1 : end;
        }
        if (!list->Append(start, static_cast<size_t>(end - start))) return false;
    }
    return true;
}

int ParseLeadingInt(const wchar_t* text) {
    while (IsSpace(*text)) ++text;
    bool negative = false;
    if (*text == L'-' || *text == L'+') negative = *text++ == L'-';
    long long value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        // Digits stop counting once the value passes 2147483648, so it cannot overflow however
        // many follow; that bound still lets -2147483648 through exactly.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*text - L'0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

LanguageRequest FindLanguageOption(const ArgumentList& args, uint32_t languageCount,
                                   uint16_t (*idAt)(uint32_t)) {
    static const wchar_t kOption[] = L"-language=";
    const size_t optionLength = sizeof(kOption) / sizeof(kOption[0]) - 1;
    LanguageRequest request = {false, 9};
    for (uint32_t i = 1; i < args.Count(); ++i) {
        const wchar_t* token = args.At(i);
        // An option without digits, "-language=", reads as index 0.
        if (!*token || !StartsWithNoCase(token, kOption)) continue;
        // Negative numbers become huge indexes and fall out with the others.
        const uint32_t index = static_cast<uint32_t>(ParseLeadingInt(token + optionLength));
        if (index < languageCount) {
            request.given = true;
            request.id = idAt(index);
        }
    }
    return request;
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "services/StringEdit.h"

namespace {

// Buffers are filled with a guard character so that a write past the
// documented end of a result shows up.
constexpr wchar_t kGuard = L'#';

struct RangeCase {
    const wchar_t* text;
    size_t start, length;
    const wchar_t* replacement;
    size_t capacity;
    bool replaced;
    const wchar_t* result;
};

// Capacity counts the terminator: "abc" needs 4.
const RangeCase kRangeCases[] = {
    {L"abcdef", 2, 2, L"XY", 7, true, L"abXYef"},      // equal length
    {L"abcdef", 2, 2, L"X", 7, true, L"abXef"},        // shorter
    {L"abcdef", 2, 2, L"", 7, true, L"abef"},          // removed
    {L"abcdef", 2, 2, L"WXYZ", 9, true, L"abWXYZef"},  // longer, fits exactly
    {L"abcdef", 2, 2, L"WXYZ", 8, false, L"abcdef"},   // one short: unchanged
    {L"abcdef", 2, 2, L"WXYZ", 20, true, L"abWXYZef"},
    {L"abc", 0, 3, L"0123456789", 11, true, L"0123456789"},
    {L"abc", 0, 3, L"0123456789", 10, false, L"abc"},
    {L"abc", 3, 0, L"de", 6, true, L"abcde"},  // append at the end
    {L"abc", 1, 50, L"Z", 4, true, L"aZ"},     // length past the end is cut
    {L"abc", 4, 0, L"Z", 10, false, L"abc"},   // start past the end
    {L"", 0, 0, L"x", 1, false, L""},
    {L"", 0, 0, L"x", 2, true, L"x"},
    // Shorter and equal replacements need no room, whatever the capacity says.
    {L"abcdef", 0, 6, L"xy", 3, true, L"xy"},
};

TEST(ReplaceRange, CapacityRule) {
    for (const RangeCase& c : kRangeCases) {
        wchar_t buf[64];
        std::fill(buf, buf + 64, kGuard);
        wcscpy(buf, c.text);
        size_t before = wcslen(c.text);
        EXPECT_EQ(ReplaceRange(c.start, c.length, c.replacement, buf, c.capacity), c.replaced)
            << "case " << (&c - kRangeCases);
        EXPECT_STREQ(buf, c.result) << "case " << (&c - kRangeCases);
        // Nothing written beyond the larger of the old and new texts.
        size_t used = std::max(before, wcslen(c.result)) + 1;
        for (size_t i = used; i < 64; ++i)
            ASSERT_EQ(buf[i], kGuard) << "case " << (&c - kRangeCases);
    }
}

struct ReplaceCase {
    const char* needle;
    const char* replacement;
    const char* text;
    const char* result;
};

const ReplaceCase kReplaceCases[] = {
    {"%s", "100", "Full (%s MB)", "Full (100 MB)"},
    {"%s", "", "a%sb%sc%s", "abc"},
    {"%s", "x", "%s%s%s", "xxx"},
    {"\\n", "\n", "one\\ntwo\\n", "one\ntwo\n"},
    {"%s", "1", "no placeholder", "no placeholder"},
    {"long needle", "x", "short", "short"},
    {"%s", "%1", "", ""},
    // Searching from the start again finds occurrences the previous
    // replacement completed.
    {"ab", "", "aabb", ""},
    // A replacement holding the needle is scanned past, so the call ends.
    {"%s", "%s%s", "a%sb", "a%s%sb"},
    {"%s", "[%s]", "%s and %s", "[%s] and [%s]"},
    {"a", "aa", "aba", "aabaa"},
    // A longer replacement that forms the needle again with the text before
    // it is scanned past too; searching from the start would grow the text
    // without end.
    {"%s", "ss%%", "%%s", "%ss%%"},
    {"ab", "bbaa", "aab", "abbaa"},
    // An empty needle would match everywhere; it changes nothing.
    {"", "x", "abc", "abc"},
};

std::wstring Widen(const char* s) {
    return std::wstring(s, s + strlen(s));
}

TEST(ReplaceAll, EightBitAndWideAgree) {
    for (const ReplaceCase& c : kReplaceCases) {
        char buf[64];
        memset(buf, '#', sizeof(buf));
        strcpy(buf, c.text);
        ReplaceAll(c.needle, c.replacement, buf);
        EXPECT_STREQ(buf, c.result) << "needle \"" << c.needle << "\" in \"" << c.text << "\"";

        wchar_t wbuf[64];
        std::fill(wbuf, wbuf + 64, kGuard);
        wcscpy(wbuf, Widen(c.text).c_str());
        ReplaceAll(Widen(c.needle).c_str(), Widen(c.replacement).c_str(), wbuf);
        EXPECT_EQ(std::wstring(wbuf), Widen(c.result)) << "wide, needle \"" << c.needle << "\"";
        size_t used = std::max(strlen(c.text), strlen(c.result)) + 1;
        for (size_t i = used; i < 64; ++i) ASSERT_EQ(wbuf[i], kGuard);
    }
}

struct BoundedCase {
    const wchar_t* needle;
    const wchar_t* replacement;
    const wchar_t* text;
    size_t capacity;
    const wchar_t* result;
};

const BoundedCase kBoundedCases[] = {
    {L"%N%", L"Game", L"%N% and %N%", 64, L"Game and Game"},
    // Left to right, going on after the inserted text: what the replacement
    // forms with the text around it stays, unlike ReplaceAll.
    {L"ab", L"", L"aabb", 64, L"ab"},
    {L"%s", L"[%s]", L"%s", 64, L"[%s]"},
    // Each occurrence that would not fit stays; later, shorter ones still go.
    {L"%N%", L"Game", L"%N%", 4, L"%N%"},
    {L"%N%", L"Game", L"%N%", 5, L"Game"},  // fits exactly
    {L"%N%", L"Game", L"%N%%N%", 8, L"Game%N%"},
    {L"%N%", L"", L"%N%x%N%", 2, L"x"},
    {L"", L"x", L"abc", 64, L"abc"},
};

TEST(ReplaceEveryBounded, StaysWithinItsCapacity) {
    for (const BoundedCase& c : kBoundedCases) {
        wchar_t buf[64];
        std::fill(buf, buf + 64, kGuard);
        wcscpy(buf, c.text);
        ReplaceEveryBounded(c.needle, c.replacement, buf, c.capacity);
        EXPECT_STREQ(buf, c.result) << "case " << (&c - kBoundedCases);
        size_t used = std::max(wcslen(c.text), wcslen(c.result)) + 1;
        for (size_t i = used; i < 64; ++i)
            ASSERT_EQ(buf[i], kGuard) << "case " << (&c - kBoundedCases);
    }
}

TEST(InsertDelete, MoveTheRestWithItsTerminator) {
    char a[32] = "abcdef";
    InsertSpaces(a, 2, 3);
    EXPECT_STREQ(a, "ab   cdef");
    InsertSpaces(a, 9, 2);  // at the end
    EXPECT_STREQ(a, "ab   cdef  ");
    DeleteChars(a, 0, 2);
    EXPECT_STREQ(a, "   cdef  ");
    DeleteChars(a, 3, 100);  // more than is left: to the end
    EXPECT_STREQ(a, "   ");
    DeleteChars(a, 10, 1);  // past the end: nothing
    EXPECT_STREQ(a, "   ");

    wchar_t w[32] = L"x\u00e9y";
    InsertSpaces(w, 1, 1);
    EXPECT_STREQ(w, L"x \u00e9y");
    DeleteChars(w, 2, 1);
    EXPECT_STREQ(w, L"x y");
    InsertSpaces(w, 0, 0);
    EXPECT_STREQ(w, L"x y");
}

}  // namespace

// A localised text with its one argument: only %s, %S and %% are
// replaced, so a translation or a product name with other conversions in
// it shows them as written.
TEST(FormatWithText, ReplacesOnlyTextConversionsAndStaysWithinItsCapacity) {
    struct Row {
        const wchar_t* text;
        const wchar_t* argument;
        size_t capacity;
        const wchar_t* expected;
    };
    const Row rows[] = {
        {L"\"%s\" cannot be used.", L"C:\\Game", 64, L"\"C:\\Game\" cannot be used."},
        {L"%s and %S", L"x", 64, L"x and x"},
        {L"100%% of %s", L"it", 64, L"100% of it"},
        {L"%d %n %x %", L"x", 64, L"%d %n %x %"},
        {L"%s", L"100%s", 64, L"100%s"},  // the argument is never searched
        {L"no argument", nullptr, 64, L"no argument"},
        {L"%s!", nullptr, 64, L"!"},
        {L"abc%sdef", L"XYZ", 6, L"abcXY"},  // cut, terminated
        {L"abc", L"", 1, L""},
    };
    for (const Row& r : rows) {
        wchar_t out[65];
        std::fill(out, out + 65, kGuard);
        FormatWithText(out, r.capacity, r.text, r.argument);
        EXPECT_STREQ(out, r.expected) << r.text;
        EXPECT_EQ(out[r.capacity], kGuard) << "wrote past the capacity: " << r.text;
    }
}

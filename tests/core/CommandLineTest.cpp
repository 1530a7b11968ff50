// Splitting the command line and finding the language option.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/CommandLine.h"

namespace {

// Copies the arguments into strings of its own, because the list is a local that ends with this
// function. A failed split is recorded as a test failure but does not stop the caller's
// comparison.
std::vector<std::wstring> Split(const wchar_t* line) {
    ArgumentList list;
    EXPECT_TRUE(SplitCommandLine(line, &list));
    std::vector<std::wstring> out;
    for (uint32_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
    return out;
}

using Tokens = std::vector<std::wstring>;

// A quote opens a quoted token just at the start of a token: ab"cd ef keeps its quote and still
// breaks at the blank. The closing quote ends the token even with no blank after it, so "abc"def
// gives two tokens. An unclosed quote runs to the end of the line, and a lone one gives an empty
// token.
TEST(SplitCommandLine, Tokens) {
    struct Case {
        const wchar_t* line;
        Tokens tokens;
    } cases[] = {
        {L"setup.exe", {L"setup.exe"}},
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"  a   b  ", {L"a", L"b"}},
        {L"\"C:\\Program Files\\setup.exe\" -language=1",
         {L"C:\\Program Files\\setup.exe", L"-language=1"}},
        {L"\"abc\"def", {L"abc", L"def"}},
        {L"a \"\" b", {L"a", L"", L"b"}},
        {L"ab\"cd ef", {L"ab\"cd", L"ef"}},
        {L"a \"open to the end", {L"a", L"open to the end"}},
        {L"a \"", {L"a", L""}},
        {L"-language= 1", {L"-language=", L"1"}},
        {L"\"-language=2\"", {L"-language=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line);
        EXPECT_EQ(Split(c.line), c.tokens);
    }
}

// A refused line must not clear what an earlier call stored, so the count stays 2 and "y" stays
// readable. The next successful call replaces the list instead of appending to it: after "z" the
// count is 1, not 3.
TEST(SplitCommandLine, NullOrEmptyLeavesTheListUntouched) {
    ArgumentList list;
    ASSERT_TRUE(SplitCommandLine(L"x y", &list));
    EXPECT_FALSE(SplitCommandLine(L"", &list));
    EXPECT_FALSE(SplitCommandLine(nullptr, &list));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_STREQ(list.At(1), L"y");
    ASSERT_TRUE(SplitCommandLine(L"z", &list));
    EXPECT_EQ(list.Count(), 1u);
}

// Reading stops at the first character that is not a digit, text without a number gives 0, and
// values out of range are held at INT_MAX or INT_MIN instead of wrapping.
TEST(ParseLeadingInt, ReadsLikeWtoi) {
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"2", 2},
        {L"", 0},
        {L"abc", 0},
        {L"1x", 1},
        {L"-1", -1},
        {L"+7", 7},
        {L" \t12", 12},
        {L"99999999999", INT_MAX},
        {L"-99999999999", INT_MIN},
        {L"-", 0},
        {L"007", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseLeadingInt(c.text), c.value) << c.text;
}

uint16_t IdAt(uint32_t index) {
    static const uint16_t kIds[] = {9, 12, 16};
    return index < 3 ? kIds[index] : 0;
}

// An unreadable value counts as 0, so "abc" selects index 0, id 9, with given true. An index
// outside 0 to 2 is ignored: alone it leaves given false and the first id, and after a valid
// option it leaves that choice standing, so 2 followed by 99 still gives 16.
TEST(FindLanguageOption, Table) {
    struct Case {
        const wchar_t* line;
        bool given;
        uint16_t id;
    } cases[] = {
        {L"setup.exe -language=2", true, 16},
        {L"setup.exe -LANGUAGE=1", true, 12},
        {L"setup.exe -Language=abc", true, 9},
        {L"setup.exe -language=", true, 9},
        {L"setup.exe -language=1x", true, 12},
        {L"setup.exe -language=-1", false, 9},
        {L"setup.exe -language=99", false, 9},
        {L"setup.exe -language=3", false, 9},
        {L"setup.exe -language=0 -language=2", true, 16},
        {L"setup.exe -language=2 -language=99", true, 16},
        {L"setup.exe \"-language=1\"", true, 12},
        {L"setup.exe -language= 2", true, 9},
        {L"setup.exe", false, 9},
        {L"-language=2", false, 9},  // the program's own path is never looked at
        {L"setup.exe language=2 --language=2 -languages=2", false, 9},
        {L"setup.exe \"\" -language=1", true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line);
        ArgumentList list;
        ASSERT_TRUE(SplitCommandLine(c.line, &list));
        // The 3 must match the number of entries in kIds.
        LanguageRequest r = FindLanguageOption(list, 3, IdAt);
        EXPECT_EQ(r.given, c.given);
        EXPECT_EQ(r.id, c.id);
    }
}

}  // namespace

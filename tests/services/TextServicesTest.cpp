#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "services/FormatBounded.h"
#include "services/WindowsVersion.h"

namespace {

constexpr wchar_t kGuard = L'#';

struct VersionCase {
    const wchar_t* text;
    uint32_t value;
};

const VersionCase kVersionCases[] = {
    {L"1.2", 0x00010002},
    {L"2.14", 0x0002000E},
    {L"1.05", 0x00010005},
    {L"10.0.3", 0x000A0000},  // the minor is read up to the second "."
    {L"12", 0},               // no "." is 0.0
    {L"", 0},
    {L".7", 0x00000007},
    {L"3.", 0x00030000},
    {L" 4. 5", 0x00040005},  // leading blanks, as _wtoi reads them
    {L"1a.2b", 0x00010002},
    {L"65537.65538", 0x00010002},  // each part cut to 16 bits
    {L"-1.-1", 0xFFFFFFFF},
    // Long parts are read from their first 15 characters.
    {L"000000000000001999.000000000000002999", 0x00010002},
};

TEST(ParseProductVersion, Table) {
    for (const VersionCase& c : kVersionCases)
        EXPECT_EQ(ParseProductVersion(c.text), c.value) << std::wstring(c.text).c_str();
}

TEST(FormatBounded, FormatsAndCutsWithinTheCapacity) {
    WCHAR buf[32];
    // The runtime's conventions: %s is a wide text, %S an 8-bit one.
    ASSERT_TRUE(FormatBounded(buf, 32, L"%s\\%s.url", L"C:\\Links", L"Site"));
    EXPECT_STREQ(buf, L"C:\\Links\\Site.url");
    ASSERT_TRUE(FormatBounded(buf, 32, L"eula_%S.txt", "de"));
    EXPECT_STREQ(buf, L"eula_de.txt");
    ASSERT_TRUE(FormatBounded(buf, 32, L"%s,%d", L"icon.ico", -3));
    EXPECT_STREQ(buf, L"icon.ico,-3");

    struct Fit {
        int capacity;
        bool fits;
        const wchar_t* result;
    } fits[] = {{6, true, L"12345"}, {5, false, L"1234"}, {2, false, L"1"}, {1, false, L""}};
    for (const Fit& f : fits) {
        std::fill(buf, buf + 32, kGuard);
        EXPECT_EQ(FormatBounded(buf, f.capacity, L"%d", 12345), f.fits) << f.capacity;
        EXPECT_STREQ(buf, f.result) << f.capacity;
        for (int i = f.capacity; i < 32; ++i) ASSERT_EQ(buf[i], kGuard) << f.capacity;
    }
    std::fill(buf, buf + 32, kGuard);
    EXPECT_FALSE(FormatBounded(buf, 0, L"%d", 1));
    EXPECT_EQ(buf[0], kGuard);
}

}  // namespace

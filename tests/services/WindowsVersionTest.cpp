// Runs once per Wine prefix version; ORVANE_WINVER (set by the runner) says
// which version the prefix reports.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "services/WindowsVersion.h"

namespace {

enum Version { kXp, k7, k10 };

Version PrefixVersion() {
    WCHAR v[16] = L"";
    GetEnvironmentVariableW(L"ORVANE_WINVER", v, 16);
    std::wstring s = v;
    if (s == L"xp") return kXp;
    if (s == L"10") return k10;
    return k7;
}

TEST(WindowsVersion, ReportsThePrefixVersion) {
    const DWORD expected[][2] = {{5, 1}, {6, 1}, {10, 0}};
    DWORD major = 99, minor = 99;
    ASSERT_TRUE(GetWindowsVersion(&major, &minor));
    EXPECT_EQ(major, expected[PrefixVersion()][0]);
    EXPECT_EQ(minor, expected[PrefixVersion()][1]);
    EXPECT_EQ(IsVistaOrLater(), PrefixVersion() != kXp);
}

struct PlatformCase {
    const wchar_t* required;
    bool inclusive;
    bool onXp, on7, on10;
};

const PlatformCase kPlatformCases[] = {
    // Names from the table, any case.
    {L"NT4", true, true, true, true},
    {L"WIN2000", true, true, true, true},
    {L"winxp", true, true, true, true},
    {L"WinXP", false, false, true, true},
    {L"SRV2003", true, false, true, true},
    {L"VISTA", true, false, true, true},
    {L"vista", false, false, true, true},
    // Numeric versions: equal majors compare the minors.
    {L"5.1", true, true, true, true},
    {L"5.1", false, false, true, true},
    {L"5.2", true, false, true, true},
    {L"6.1", true, false, true, true},
    {L"6.1", false, false, false, true},
    {L"6.2", true, false, false, true},
    {L"10.0", true, false, false, true},
    {L"10.0", false, false, false, false},
    {L"10.1", true, false, false, false},
    {L"11.0", true, false, false, false},
    {L"4.90", true, true, true, true},
    {L"5.0", false, true, true, true},
    // A greater major wins whatever the minors are.
    {L"5.9", true, false, true, true},
    {L"9.99", true, false, false, true},
    // Texts that are neither a name nor "major.minor" give false.
    {L"", true, false, false, false},
    {L"WIN7", true, false, false, false},
    {L"6", true, false, false, false},
    {L"six.one", true, false, false, false},
    {L"XP", true, false, false, false},
};

TEST(WindowsVersion, IsPlatformAtLeastTable) {
    Version v = PrefixVersion();
    for (const PlatformCase& c : kPlatformCases) {
        bool expected = v == kXp ? c.onXp : v == k7 ? c.on7 : c.on10;
        EXPECT_EQ(IsPlatformAtLeast(c.required, c.inclusive), expected)
            << "required \"" << std::wstring(c.required).c_str() << "\" inclusive " << c.inclusive;
    }
}

}  // namespace

#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>

#include "ProductArchives.h"
#include "config/InstallPath.h"
#include "config/Languages.h"
#include "config/Variables.h"
#include "services/SpecialFolders.h"

namespace {

constexpr size_t kPathChars = 260;
constexpr size_t kGuardChars = 64;
constexpr wchar_t kGuard = 0xBEEF;

class Variables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(product_.Mounted());
        ASSERT_TRUE(LoadMountedScript());
        SetInstallPath(L"C:\\Games\\Demo");
    }
    static void SetInstallPath(const wchar_t* path) {
        wcsncpy(g_InstallPath, path, 1023);
        g_InstallPath[1023] = 0;
    }
    MountedProduct product_{"lang"};
};

// Expands in a 260-character buffer followed by guard characters that must
// survive.
std::wstring ExpandInPathBuffer(const std::wstring& text) {
    wchar_t buffer[kPathChars + kGuardChars];
    for (wchar_t& c : buffer) c = kGuard;
    EXPECT_LT(text.size(), kPathChars);
    wcscpy(buffer, text.c_str());
    EXPECT_EQ(ExpandVariables(buffer, kPathChars), buffer);
    for (size_t i = kPathChars; i < kPathChars + kGuardChars; ++i)
        EXPECT_EQ(buffer[i], kGuard) << "written past the capacity at " << i;
    EXPECT_LT(wcsnlen(buffer, kPathChars), kPathChars);
    return std::wstring(buffer, wcsnlen(buffer, kPathChars));
}

}  // namespace

TEST_F(Variables, Expansions) {
    wchar_t programs[kFolderPathChars], desktop[kFolderPathChars];
    ASSERT_TRUE(GetProgramsFolder(programs, kFolderPathChars));
    ASSERT_TRUE(GetDesktopFolder(desktop, kFolderPathChars));
    struct Case {
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {L"%var:install_path%\\data", L"C:\\Games\\Demo\\data"},
        {L"%var:install_path%;%var:install_path%", L"C:\\Games\\Demo;C:\\Games\\Demo"},
        {L"%var:programs_path%\\Demo", std::wstring(programs) + L"\\Demo"},
        {L"%var:desktop_path%", desktop},
        {L"id %var:langid%", L"id 9"},
        {L"%VAR:INSTALL_PATH% %var:other% %GAME_NAME% 100%",
         L"%VAR:INSTALL_PATH% %var:other% %GAME_NAME% 100%"},
        {L"%local:localID_CANCEL%", L"Cancel"},
        {L"x %local:localID_BACK% y %local:localID_NEXT% z", L"x Back y Next z"},
        {L"%local:localID_NOSUCH%", L"[String 'NOSUCH' not found!]"},
        // A local text's variables are expanded by the later passes.
        {L"%local:localID_WITHPATH%", L"at C:\\Games\\Demo\\x"},
        {L"%local:localID_NESTED%", L"<Next>"},
        // Cycles and unclosed references end, kept as written.
        {L"%local:localID_SELFREF%", L"a %local:localID_SELFREF% b"},
        {L"%local:localID_PING%", L"P Q %local:localID_PING%"},
        {L"a %local:localID_CANCEL", L"a %local:localID_CANCEL"},
        {L"%local:localID_CANCEL%%local:", L"Cancel%local:"},
        // A text ending in an unclosed reference, closed by what follows
        // it: a later reference to that text is still expanded.
        {L"%local:localID_UNCLOSED%BACK% and %local:localID_UNCLOSED%",
         L"Back and %local:localID_"},
        // The first "%" after "%local:" closes it, whatever lies between.
        {L"%local:localID_CANCEL %var:langid%", L"[String 'CANCEL ' not found!]var:langid%"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(ExpandInPathBuffer(c.text), c.expected);
    }
}

// Texts that each name the next one four times, down to an empty one:
// the lookups are capped per call, so the expansion ends, and what lies
// past the cap stays as written.
TEST_F(Variables, LookupsAreCappedPerCall) {
    // In the script's work buffer, where every level fits.
    const std::wstring tail = L"|%local:localID_BACK%";
    std::wstring result = ExpandScriptText("%local:localID_FAN0%|%local:localID_BACK%").Get();
    ASSERT_GE(result.size(), tail.size());
    EXPECT_EQ(result.substr(result.size() - tail.size()), tail);
    // Within the cap, the same texts expand in full.
    EXPECT_STREQ(ExpandScriptText("%local:localID_FAN3%|%local:localID_BACK%").Get(), L"|Back");
}

TEST_F(Variables, FolderValuesAreNotExpandedAgain) {
    SetInstallPath(L"C:\\%local:localID_CANCEL%\\%var:install_path%");
    EXPECT_EQ(ExpandInPathBuffer(L"%var:install_path%"),
              L"C:\\%local:localID_CANCEL%\\%var:install_path%");
    SetInstallPath(L"");
    EXPECT_EQ(ExpandInPathBuffer(L"%var:install_path%\\data"), L"\\data");
}

TEST_F(Variables, GermanTexts) {
    SetLanguage(7);
    EXPECT_EQ(ExpandInPathBuffer(L"%local:localID_CANCEL% %var:langid%"), L"Abbrechen 7");
    SetLanguage(9);
}

TEST_F(Variables, ReplacementsThatDoNotFitStayAsWritten) {
    std::wstring path(200, L'p');
    SetInstallPath(path.c_str());
    // The first fits (200 + 1 + 18 < 260), the second would not.
    EXPECT_EQ(ExpandInPathBuffer(L"%var:install_path%\\%var:install_path%"),
              path + L"\\%var:install_path%");
    // Later references that fit are still made.
    SetInstallPath(L"C:\\G");
    std::wstring filler(200, L'f');
    EXPECT_EQ(ExpandInPathBuffer(filler + L"%local:localID_GROW%|%var:install_path%"),
              filler + L"%local:localID_GROW%|C:\\G");
    // Alone it fits, nested texts and all.
    std::wstring digits = L"0123456789012345678901234567890123456789";
    EXPECT_EQ(ExpandInPathBuffer(L"%local:localID_GROW%"), digits + digits);
}

TEST(ExpandScriptText, ConvertsFromTheAnsiCodePage) {
    wcscpy(g_InstallPath, L"C:\\Caf\u00e9");
    EXPECT_STREQ(ExpandScriptText(nullptr).Get(), L"");
    EXPECT_STREQ(ExpandScriptText("").Get(), L"");
    EXPECT_STREQ(ExpandScriptText("%var:install_path%\\r\xe9sum\xe9.txt").Get(),
                 L"C:\\Caf\u00e9\\r\u00e9sum\u00e9.txt");
    // Longer than the work buffer: cut to its size.
    std::string longValue(5000, 'a');
    OwnedWideString cut = ExpandScriptText(longValue.c_str());
    EXPECT_EQ(cut.Length(), kExpandWorkChars - 1);
    EXPECT_EQ(std::wstring(cut.Get()), std::wstring(kExpandWorkChars - 1, L'a'));
}

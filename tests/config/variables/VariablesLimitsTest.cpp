// Expansion at its limits, under a double-byte code page (932): values
// longer than the work buffer, folders that cannot be found, and two
// threads expanding at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ProductArchives.h"
#include "RegistrySandbox.h"
#include "config/InstallPath.h"
#include "config/Languages.h"
#include "config/Variables.h"
#include "services/ShellFunctions.h"
#include "services/SpecialFolders.h"

namespace {

class VariablesLimits : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(product_.Mounted());
        ASSERT_TRUE(LoadMountedScript());
        wcscpy(g_InstallPath, L"C:\\Games\\Demo");
    }
    MountedProduct product_{"lang"};
};

// A value of double-byte characters longer than the work buffer keeps as
// many characters as fit, not as many bytes.
TEST_F(VariablesLimits, LongDoubleByteValuesAreCutByCharacters) {
    ASSERT_EQ(GetACP(), 932u);
    const std::string hiragana = "\x82\xa0";  // U+3042 in code page 932
    struct Row {
        size_t characters;
        size_t kept;
    };
    const Row rows[] = {{100, 100},
                        {kExpandWorkChars - 1, kExpandWorkChars - 1},
                        {kExpandWorkChars, kExpandWorkChars - 1},
                        {3 * kExpandWorkChars, kExpandWorkChars - 1}};
    for (const Row& r : rows) {
        std::string value;
        for (size_t i = 0; i < r.characters; ++i) value += hiragana;
        OwnedWideString text = ExpandScriptText(value.c_str());
        EXPECT_EQ(text.Length(), r.kept) << r.characters;
        EXPECT_EQ(std::wstring(text.Get()), std::wstring(r.kept, L'\u3042')) << r.characters;
    }
}

// Without a shell and without the registry's fall-backs the folders are
// unknown: their references stay as written, the rest is expanded.
TEST_F(VariablesLimits, FolderReferencesStayWhenTheLookupFails) {
    const ShellFunctions saved = g_ShellFunctions;
    g_ShellFunctions = ShellFunctions{};
    g_ShellFunctions.loadFailed = true;
    {
        RegistrySandbox sandbox;
        ASSERT_TRUE(sandbox.Ok());
        wchar_t probe[kFolderPathChars];
        ASSERT_FALSE(GetProgramsFolder(probe, kFolderPathChars));
        ASSERT_FALSE(GetDesktopFolder(probe, kFolderPathChars));
        OwnedWideString text =
            ExpandScriptText("%var:programs_path%\\Demo;%var:desktop_path%;%var:install_path%");
        EXPECT_STREQ(text.Get(), L"%var:programs_path%\\Demo;%var:desktop_path%;C:\\Games\\Demo");
    }
    g_ShellFunctions = saved;
}

struct ThreadWork {
    bool script;  // ExpandScriptText, else GetLocalString
    std::wstring expected;
    int mismatches = 0;
};

DWORD WINAPI ExpandManyTimes(LPVOID param) {
    ThreadWork* work = static_cast<ThreadWork*>(param);
    for (int i = 0; i < 2000; ++i) {
        OwnedWideString text = work->script
                                   ? ExpandScriptText("[%local:localID_NESTED%|%var:install_path%]")
                                   : GetLocalString(L"localID_PING", GetCurrentLanguageId());
        if (work->expected != text.Get()) ++work->mismatches;
    }
    return 0;
}

// The user-interface and install threads expand at the same time: each
// gets its own result, every time.
TEST_F(VariablesLimits, TwoThreadsExpandAtOnce) {
    ThreadWork work[4];
    for (int i = 0; i < 4; ++i) {
        work[i].script = i % 2 == 0;
        work[i].expected =
            work[i].script ? ExpandScriptText("[%local:localID_NESTED%|%var:install_path%]").Get()
                           : GetLocalString(L"localID_PING", GetCurrentLanguageId()).Get();
    }
    ASSERT_EQ(work[0].expected, L"[<Next>|C:\\Games\\Demo]");
    ASSERT_EQ(work[1].expected, L"P %local:localID_PONG%");
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i) {
        threads[i] = CreateThread(nullptr, 0, ExpandManyTimes, &work[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    ASSERT_EQ(WaitForMultipleObjects(4, threads, TRUE, 120000), WAIT_OBJECT_0);
    for (int i = 0; i < 4; ++i) {
        CloseHandle(threads[i]);
        EXPECT_EQ(work[i].mismatches, 0) << i;
    }
}

}  // namespace

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "RegistrySandbox.h"
#include "services/ShellFunctions.h"
#include "services/SpecialFolders.h"
#include "services/Win32Handles.h"

namespace {

const WCHAR kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const WCHAR kCurrentVersion[] = L"Software\\Microsoft\\Windows\\CurrentVersion";

bool IsFolder(const WCHAR* path) {
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring SystemFolder() {
    WCHAR dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    return std::wstring(dir, n);
}

// Makes the shell look absent for one test, as after a failed load, and
// puts the real state back afterwards.
class NoShell {
public:
    NoShell() : saved_(g_ShellFunctions) {
        g_ShellFunctions = ShellFunctions{};
        g_ShellFunctions.loadFailed = true;
    }
    ~NoShell() { g_ShellFunctions = saved_; }

private:
    ShellFunctions saved_;
};

TEST(ShellFunctions, LoadedOnceFromTheSystemFolder) {
    ASSERT_TRUE(LoadShellFunctions());
    EXPECT_TRUE(g_ShellFunctions.loaded);
    EXPECT_FALSE(g_ShellFunctions.loadFailed);
    EXPECT_NE(g_ShellFunctions.getFolderLocation, nullptr);
    EXPECT_NE(g_ShellFunctions.getMalloc, nullptr);
    EXPECT_NE(g_ShellFunctions.getPathFromIDList, nullptr);
    EXPECT_NE(g_ShellFunctions.getFolderPathW, nullptr);
    EXPECT_NE(g_ShellFunctions.createDirectoryExW, nullptr);

    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    ASSERT_NE(shell, nullptr);
    WCHAR path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(shell, path, MAX_PATH), 0u);
    std::wstring expected = SystemFolder() + L"\\shell32.dll";
    EXPECT_EQ(_wcsicmp(path, expected.c_str()), 0) << "loaded from elsewhere";

    ShellFunctions before = g_ShellFunctions;
    ASSERT_TRUE(LoadShellFunctions());
    EXPECT_EQ(g_ShellFunctions.getFolderLocation, before.getFolderLocation);
}

TEST(ShellFunctions, FailedLoadIsNotRetried) {
    NoShell none;
    EXPECT_FALSE(LoadShellFunctions());
    EXPECT_FALSE(g_ShellFunctions.loaded);
    EXPECT_EQ(g_ShellFunctions.getFolderLocation, nullptr);
}

struct FolderCase {
    int csidl;
    const char* what;
};

TEST(SpecialFolders, ShellPathsMatchTheShellsOwnAnswer) {
    const FolderCase cases[] = {{kCsidlPrograms, "programs"},
                                {kCsidlDesktopDirectory, "desktop"},
                                {kCsidlCommonPrograms, "common programs"},
                                {kCsidlCommonDesktopDirectory, "common desktop"},
                                {kCsidlProgramFiles, "program files"}};
    ASSERT_TRUE(LoadShellFunctions());
    for (const FolderCase& c : cases) {
        WCHAR ours[kFolderPathChars], shells[MAX_PATH];
        ASSERT_TRUE(GetSpecialFolderPath(c.csidl, ours)) << c.what;
        // The wide entry point is a second, independent route to the folder.
        ASSERT_EQ(g_ShellFunctions.getFolderPathW(nullptr, c.csidl, nullptr, 0, shells), S_OK)
            << c.what;
        EXPECT_STREQ(ours, shells) << c.what;
        size_t len = wcslen(ours);
        ASSERT_GT(len, 3u) << c.what;
        EXPECT_NE(ours[len - 1], L'\\') << c.what;
    }
}

TEST(SpecialFolders, UnknownFolderIsAFailureAndLeavesTheBuffer) {
    ASSERT_TRUE(LoadShellFunctions());
    WCHAR buf[kFolderPathChars] = L"untouched";
    EXPECT_FALSE(GetSpecialFolderPath(0x7E, buf));
    EXPECT_STREQ(buf, L"untouched");
}

TEST(SpecialFolders, PublicFoldersComeFromTheShellFirst) {
    WCHAR programs[kFolderPathChars], desktop[kFolderPathChars], expected[kFolderPathChars];
    ASSERT_TRUE(GetProgramsFolder(programs, kFolderPathChars));
    ASSERT_TRUE(GetSpecialFolderPath(kCsidlCommonPrograms, expected));
    EXPECT_STREQ(programs, expected);
    ASSERT_TRUE(GetDesktopFolder(desktop, kFolderPathChars));
    ASSERT_TRUE(GetSpecialFolderPath(kCsidlCommonDesktopDirectory, expected));
    EXPECT_STREQ(desktop, expected);
    WCHAR programFiles[kFolderPathChars];
    ASSERT_TRUE(GetProgramFilesFolder(programFiles));
    EXPECT_TRUE(IsFolder(programFiles)) << std::wstring(programFiles).c_str();
}

TEST(SpecialFolders, NoShellUsesTheShellFoldersKey) {
    NoShell none;
    RegistrySandbox reg;
    ASSERT_TRUE(reg.Ok());
    WCHAR buf[kFolderPathChars];
    EXPECT_FALSE(GetSpecialFolderPath(kCsidlPrograms, buf));

    // Nothing anywhere.
    EXPECT_FALSE(GetProgramsFolder(buf, kFolderPathChars));
    EXPECT_FALSE(GetDesktopFolder(buf, kFolderPathChars));

    // The user's values only.
    ASSERT_TRUE(RegistrySandbox::SetString(HKEY_CURRENT_USER, kShellFolders, L"Programs",
                                           L"C:\\U\\Programs"));
    ASSERT_TRUE(RegistrySandbox::SetString(HKEY_CURRENT_USER, kShellFolders, L"Desktop",
                                           L"C:\\U\\Desktop"));
    ASSERT_TRUE(GetProgramsFolder(buf, kFolderPathChars));
    EXPECT_STREQ(buf, L"C:\\U\\Programs");
    ASSERT_TRUE(GetDesktopFolder(buf, kFolderPathChars));
    EXPECT_STREQ(buf, L"C:\\U\\Desktop");

    // The machine's all-users values win over them.
    ASSERT_TRUE(RegistrySandbox::SetString(HKEY_LOCAL_MACHINE, kShellFolders, L"Common Programs",
                                           L"C:\\All\\Programs \u00c4\u00df"));
    ASSERT_TRUE(RegistrySandbox::SetString(HKEY_LOCAL_MACHINE, kShellFolders, L"Common Desktop",
                                           L"C:\\All\\Desktop"));
    ASSERT_TRUE(GetProgramsFolder(buf, kFolderPathChars));
    EXPECT_STREQ(buf, L"C:\\All\\Programs \u00c4\u00df");
    ASSERT_TRUE(GetDesktopFolder(buf, kFolderPathChars));
    EXPECT_STREQ(buf, L"C:\\All\\Desktop");

    // The machine's per-user name and the user's all-users name are not read.
    EXPECT_FALSE(GetShellFolderFromRegistry(nullptr, L"Common Programs", buf, kFolderPathChars));
    EXPECT_TRUE(GetShellFolderFromRegistry(nullptr, L"Programs", buf, kFolderPathChars));
    EXPECT_STREQ(buf, L"C:\\U\\Programs");
}

TEST(SpecialFolders, ProgramFilesFallsBackToRegistryThenBuiltIn) {
    NoShell none;
    RegistrySandbox reg;
    ASSERT_TRUE(reg.Ok());
    WCHAR buf[kFolderPathChars];
    ASSERT_TRUE(GetProgramFilesFolder(buf));
    EXPECT_STREQ(buf, L"C:\\Program Files");

    ASSERT_TRUE(RegistrySandbox::SetString(HKEY_LOCAL_MACHINE, kCurrentVersion, L"ProgramFilesDir",
                                           L"D:\\Programme"));
    ASSERT_TRUE(GetProgramFilesFolder(buf));
    EXPECT_STREQ(buf, L"D:\\Programme");
}

TEST(RegistryStrings, AlwaysTerminatedWithinTheBuffer) {
    RegistrySandbox reg;
    ASSERT_TRUE(reg.Ok());
    const WCHAR key[] = L"Software\\StringsTest";
    const WCHAR noNul[] = {L'a', L'b', L'c'};
    const WCHAR eight[] = {L'1', L'2', L'3', L'4', L'5', L'6', L'7', L'8'};
    const WCHAR eightNul[] = {L'1', L'2', L'3', L'4', L'5', L'6', L'7', 0};
    const BYTE odd[] = {'x', 0, 'y', 0, 'z'};
    const DWORD number = 5;
    ASSERT_TRUE(
        RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"noNul", REG_SZ, noNul, sizeof(noNul)));
    ASSERT_TRUE(
        RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"eight", REG_SZ, eight, sizeof(eight)));
    ASSERT_TRUE(RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"eightNul", REG_SZ, eightNul,
                                        sizeof(eightNul)));
    ASSERT_TRUE(RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"odd", REG_SZ, odd, sizeof(odd)));
    ASSERT_TRUE(
        RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"expand", REG_EXPAND_SZ, L"%X%", 8));
    ASSERT_TRUE(RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"number", REG_DWORD, &number, 4));

    struct Case {
        const WCHAR* name;
        int capacity;
        bool ok;
        const WCHAR* text;
    } cases[] = {
        {L"noNul", 8, true, L"abc"},
        {L"noNul", 4, true, L"abc"},
        {L"noNul", 3, false, L""},  // no room for the terminator
        {L"eight", 9, true, L"12345678"},
        {L"eight", 8, false, L""},
        {L"eightNul", 8, true, L"1234567"},
        {L"odd", 8, true, L"xy"},      // a stray last byte is dropped
        {L"expand", 8, true, L"%X%"},  // read as stored, not expanded
        {L"number", 8, false, L""},    // not a string
        {L"missing", 8, false, L""},
    };
    win::RegKey holder;
    ASSERT_EQ(holder.Open(HKEY_CURRENT_USER, key, KEY_QUERY_VALUE), ERROR_SUCCESS);
    for (const Case& c : cases) {
        WCHAR buf[16];
        std::fill(buf, buf + 16, L'#');
        EXPECT_EQ(holder.QueryString(c.name, buf, DWORD(c.capacity)) == ERROR_SUCCESS, c.ok)
            << std::wstring(c.name).c_str() << " " << c.capacity;
        EXPECT_STREQ(buf, c.text) << std::wstring(c.name).c_str() << " " << c.capacity;
        for (int i = c.capacity; i < 16; ++i)
            ASSERT_EQ(buf[i], L'#') << std::wstring(c.name).c_str();
    }
}

// A number is only a REG_DWORD of four bytes; otherwise the value is left
// as it was.
TEST(RegistryNumbers, OnlyAFourByteDword) {
    RegistrySandbox reg;
    ASSERT_TRUE(reg.Ok());
    const WCHAR key[] = L"Software\\NumbersTest";
    const DWORD number = 0x102;
    const uint64_t wide = 7;
    ASSERT_TRUE(RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"number", REG_DWORD, &number, 4));
    ASSERT_TRUE(RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"short", REG_DWORD, &number, 2));
    ASSERT_TRUE(RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"binary", REG_BINARY, &number, 4));
    ASSERT_TRUE(RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"qword", REG_QWORD, &wide, 8));
    ASSERT_TRUE(RegistrySandbox::SetRaw(HKEY_CURRENT_USER, key, L"text", REG_SZ, L"258", 8));
    win::RegKey holder;
    ASSERT_EQ(holder.Open(HKEY_CURRENT_USER, key, KEY_QUERY_VALUE), ERROR_SUCCESS);
    for (const WCHAR* name : {L"short", L"binary", L"qword", L"text", L"missing"}) {
        DWORD value = 99;
        EXPECT_NE(holder.QueryDword(name, &value), ERROR_SUCCESS) << std::wstring(name).c_str();
        EXPECT_EQ(value, 99u) << std::wstring(name).c_str();
    }
    DWORD value = 0;
    EXPECT_EQ(holder.QueryDword(L"number", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0x102u);

    // What the holder writes reads back with its type and terminator.
    win::RegKey writer;
    ASSERT_EQ(writer.Create(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
    ASSERT_EQ(writer.SetDword(L"written", 0x205), ERROR_SUCCESS);
    ASSERT_EQ(writer.SetString(L"words", L"Ember"), ERROR_SUCCESS);
    DWORD type = 0, bytes = 0;
    ASSERT_EQ(RegQueryValueExW(writer, L"words", nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(bytes, 12u) << "the terminator is counted";
    EXPECT_EQ(holder.QueryDword(L"written", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0x205u);
}

// The shell's 8-bit path in the ANSI code page of the locale the test runs
// under: German (1252) and Japanese (932) prefixes.
TEST(ShellPathToWide, ConvertsFromTheAnsiCodePage) {
    WCHAR buf[kFolderPathChars];
    ASSERT_TRUE(ShellPathToWide("C:\\", buf, kFolderPathChars));
    EXPECT_STREQ(buf, L"C:");
    ASSERT_TRUE(ShellPathToWide("C:\\Games\\\\", buf, kFolderPathChars));
    EXPECT_STREQ(buf, L"C:\\Games\\");  // one backslash only
    ASSERT_TRUE(ShellPathToWide("", buf, kFolderPathChars));
    EXPECT_STREQ(buf, L"");

    UINT acp = GetACP();
    if (acp == 1252) {
        ASSERT_TRUE(
            ShellPathToWide("C:\\Spiele\\\xdc"
                            "ber \xe9t\xe9\\",
                            buf, kFolderPathChars));
        EXPECT_STREQ(buf, L"C:\\Spiele\\\u00dcber \u00e9t\u00e9");
    } else if (acp == 932) {
        // 0x95 0x5C is one character whose second byte is a backslash.
        ASSERT_TRUE(ShellPathToWide("C:\\\x95\x5c", buf, kFolderPathChars));
        EXPECT_STREQ(buf, L"C:\\\u8868");
        ASSERT_TRUE(ShellPathToWide("C:\\\x95\x5c\\", buf, kFolderPathChars));
        EXPECT_STREQ(buf, L"C:\\\u8868");
    }
    WCHAR locale[32] = L"";
    GetEnvironmentVariableW(L"ORVANE_LOCALE", locale, 32);
    if (wcsncmp(locale, L"de_DE", 5) == 0) {
        EXPECT_EQ(acp, 1252u);
    }
    if (wcsncmp(locale, L"ja_JP", 5) == 0) {
        EXPECT_EQ(acp, 932u);
    }
}

}  // namespace

// Runs from a folder that holds a planted "shell32.dll", with Wine told to
// prefer such native copies, as Windows does for a DLL beside the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "services/ShellFunctions.h"
#include "services/SpecialFolders.h"
#include "services/SystemLibrary.h"

namespace {

std::wstring ModulePath(const void* address) {
    HMODULE m = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &m))
        return std::wstring();
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(m, path, MAX_PATH);
    return std::wstring(path, n);
}

bool StartsWithNoCase(const std::wstring& s, const std::wstring& prefix) {
    return s.size() >= prefix.size() && _wcsnicmp(s.c_str(), prefix.c_str(), prefix.size()) == 0;
}

std::wstring SystemFolder() {
    WCHAR sys[MAX_PATH];
    UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    return std::wstring(sys, n) + L"\\";
}

std::string Narrow(const std::wstring& s) {
    return std::string(s.begin(), s.end());
}

TEST(PlantedShell, TheBareNameWouldTakeThePlantedCopies) {
    // Without this the tests below could not tell a safe load from a plain
    // one.
    for (const wchar_t* name : {L"shell32.dll", L"riched32.dll", L"msimg32.dll"}) {
        DWORD code = 99;
        ASSERT_TRUE(
            RunChildProcess(TestProgramFolder() + L"orvane_plain_loader.exe", name, 20000, &code));
        EXPECT_EQ(code, 1u) << Narrow(name);
    }
}

TEST(PlantedShell, SystemLibrariesComeFromTheSystemFolder) {
    // Both ways: with the search flag, and by the full path older systems get.
    // Each name is loaded here for the first time, so an earlier load cannot
    // answer for it.
    struct Case {
        HMODULE (*load)(const WCHAR*);
        const wchar_t* name;
    } cases[] = {{LoadSystemLibrary, L"riched32.dll"}, {LoadSystemLibraryByPath, L"msimg32.dll"}};
    for (const Case& c : cases) {
        ASSERT_EQ(GetModuleHandleW(c.name), nullptr) << Narrow(c.name);
        HMODULE m = c.load(c.name);
        ASSERT_NE(m, nullptr) << Narrow(c.name);
        std::wstring path = ModulePath(reinterpret_cast<const void*>(m));
        EXPECT_TRUE(StartsWithNoCase(path, SystemFolder())) << Narrow(path);
    }
    EXPECT_EQ(LoadSystemLibrary(L"no-such-library.dll"), nullptr);
}

TEST(PlantedShell, EntryPointsComeFromTheSystemFolder) {
    ASSERT_TRUE(LoadShellFunctions());
    std::wstring systemDir = SystemFolder();
    const void* entries[] = {reinterpret_cast<const void*>(g_ShellFunctions.getFolderLocation),
                             reinterpret_cast<const void*>(g_ShellFunctions.getMalloc),
                             reinterpret_cast<const void*>(g_ShellFunctions.getPathFromIDList)};
    for (const void* e : entries) {
        std::wstring path = ModulePath(e);
        EXPECT_TRUE(StartsWithNoCase(path, systemDir)) << std::string(path.begin(), path.end());
    }
    EXPECT_EQ(GetModuleHandleW((TestProgramFolder() + L"shell32.dll").c_str()), nullptr);

    WCHAR folder[kFolderPathChars];
    ASSERT_TRUE(GetSpecialFolderPath(kCsidlProgramFiles, folder));
    EXPECT_STRNE(folder, L"C:\\planted-shell");
}

}  // namespace

// Runs from a folder that holds a planted "shell32.dll", with Wine told to
// prefer such native copies, as Windows does for a DLL beside the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "install/SystemServices.h"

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

TEST(PlantedShell, TheBareNameWouldTakeThePlantedCopy) {
    // Without this the next test could not tell the safe load from the
    // plain one.
    DWORD code = 99;
    ASSERT_TRUE(
        RunChildProcess(TestProgramFolder() + L"orvane_plain_loader.exe", L"", 20000, &code));
    EXPECT_EQ(code, 1u);
}

TEST(PlantedShell, EntryPointsComeFromTheSystemFolder) {
    ASSERT_TRUE(LoadShellFunctions());
    WCHAR sys[MAX_PATH];
    UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    std::wstring systemDir = std::wstring(sys, n) + L"\\";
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

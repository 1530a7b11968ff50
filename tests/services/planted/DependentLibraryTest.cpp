// A system library loaded by its full path (the way older systems without
// the search flag get it) must take the libraries it imports from its own
// folder, not from the program's, where a planted copy may lie.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "services/SystemLibrary.h"

namespace {

std::wstring SystemFolder() {
    WCHAR sys[MAX_PATH];
    UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    return std::wstring(sys, n) + L"\\";
}

typedef int (*ReportFn)();

TEST(DependentLibrary, ImportsOfALibraryLoadedByPathComeFromItsFolder) {
    // The system folder's pair, put there for this test and taken away.
    const std::wstring from = TestProgramFolder() + L"sysdeps\\";
    const std::wstring to = SystemFolder();
    for (const wchar_t* name : {L"orvdep_a.dll", L"orvdep_b.dll"})
        ASSERT_TRUE(CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE));
    // The planted copy beside the program is what a plain search finds.
    ASSERT_NE(GetFileAttributesW((TestProgramFolder() + L"orvdep_b.dll").c_str()),
              INVALID_FILE_ATTRIBUTES);

    HMODULE a = LoadSystemLibraryByPath(L"orvdep_a.dll");
    ASSERT_NE(a, nullptr);
    ReportFn report = reinterpret_cast<ReportFn>(GetProcAddress(a, "OrvdepReport"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report(), 2) << "1: the planted copy beside the program was loaded";
    FreeLibrary(a);
    for (const wchar_t* name : {L"orvdep_a.dll", L"orvdep_b.dll"}) DeleteFileW((to + name).c_str());
}

}  // namespace

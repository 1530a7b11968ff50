// setup.exe started from a folder that holds libraries of system names: none
// of them is loaded, neither through a static import, nor as an import of a
// system library, nor by name at run time. The same libraries show that a
// search that includes their folder takes the planted copy. The test runs
// from a folder of its own, since it imports some of these names itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

constexpr int kMessageTextId = 0xFFFF;

// The planted libraries (tests/core/CMakeLists.txt says which and why).
std::vector<std::wstring> PlantedNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*.dll").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct BoxSearch {
    DWORD pid;
    HWND found;
};
BOOL CALLBACK FindBox(HWND w, LPARAM param) {
    BoxSearch* s = reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == s->pid && IsWindowVisible(w) && GetDlgItem(w, kMessageTextId)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

TEST(PlantedLibraries, TheSetupLoadsNoneOfThem) {
    const std::wstring folder = ORVANE_PLANTED_DIR L"\\";
    const std::vector<std::wstring> planted = PlantedNames(folder);
    ASSERT_GE(planted.size(), 10u);
    for (const std::wstring& name : planted) DeleteFileW((folder + name + L".loaded").c_str());

    // A search that takes in their folder loads the planted copy.
    ASSERT_TRUE(SetDllDirectoryW(folder.c_str()));
    HMODULE m = LoadLibraryW(L"riched32.dll");
    SetDllDirectoryW(nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(Exists(folder + L"riched32.dll.loaded"));
    FreeLibrary(m);
    DeleteFileW((folder + L"riched32.dll.loaded").c_str());

    ChildProcess setup;
    ASSERT_TRUE(setup.Start(folder + L"core_setup_run.exe", L"-language=0"));
    BoxSearch s = {setup.Pid(), nullptr};
    for (int i = 0; i < 400 && !s.found; ++i) {
        Sleep(50);
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&s));
    }
    // The setup came as far as its checks: the rich edit library was loaded.
    ASSERT_NE(s.found, nullptr);
    PostMessageW(s.found, WM_COMMAND, IDOK, 0);
    DWORD code = 1;
    EXPECT_TRUE(setup.Wait(20000, &code));
    EXPECT_EQ(code, 0u);

    // shell32, COM and what they import, loaded as the setup loads them.
    ChildProcess probe;
    ASSERT_TRUE(probe.Start(folder + L"core_planted_probe.exe", L""));
    code = 99;
    EXPECT_TRUE(probe.Wait(20000, &code));
    EXPECT_EQ(code, 0u);

    for (const std::wstring& name : planted)
        EXPECT_FALSE(Exists(folder + name + L".loaded")) << std::string(name.begin(), name.end());
}

}  // namespace

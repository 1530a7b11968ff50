// setup.exe started from a folder that holds libraries of system names: none
// of them is loaded, neither through a static import nor by name at run
// time. The same folder shows that a program without the restriction takes
// the planted copy.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ChildProcess.h"

namespace {

constexpr int kMessageTextId = 0xFFFF;
// Only libraries the setup itself would load: Wine resolves the imports of
// its own system libraries (user32 takes version.dll) through the program's
// folder too, where Windows keeps a KnownDLL's imports in the system folder,
// so a planted version.dll says nothing about the setup under Wine.
const wchar_t* const kPlanted[] = {L"riched32.dll", L"powrprof.dll"};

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
    const std::wstring folder = TestProgramFolder();
    for (const wchar_t* name : kPlanted) DeleteFileW((folder + name + L".loaded").c_str());

    // Without the restriction the bare name takes the copy beside the program.
    HMODULE m = LoadLibraryW(L"riched32.dll");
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
    for (const wchar_t* name : kPlanted) EXPECT_FALSE(Exists(folder + name + L".loaded")) << name;
}

}  // namespace

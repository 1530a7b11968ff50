// The fatal error box as the user sees it, from a child process: text and
// caption, its owner, the wizard disabled behind it, and exit code 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MessageBoxWatcher.h"

namespace {

// One search, handed to EnumWindows through its LPARAM: the first three fields say what to match,
// and window carries the answer back, staying null when nothing matched.
struct Found {
    DWORD pid;
    const wchar_t* cls;
    const wchar_t* title;  // null: any
    HWND window;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM param) {
    Found* f = reinterpret_cast<Found*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[64], title[128];
    GetClassNameW(window, cls, 64);
    GetWindowTextW(window, title, 128);
    if (pid == f->pid && IsWindowVisible(window) && wcscmp(cls, f->cls) == 0 &&
        (!f->title || wcscmp(title, f->title) == 0)) {
        f->window = window;
        // FALSE ends the enumeration at the first match, so a later window can't overwrite the
        // result.
        return FALSE;
    }
    return TRUE;
}

// Polls because the child needs time to start: 200 tries of 50 ms, about ten seconds, then null.
HWND WaitForWindow(DWORD pid, const wchar_t* cls, const wchar_t* title) {
    for (int i = 0; i < 200; ++i) {
        Found f{pid, cls, title, nullptr};
        EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&f));
        if (f.window) return f.window;
        Sleep(50);
    }
    return nullptr;
}

// EnumChildWindows also visits grandchildren, so the checkbox on the nested page counts.
// IsWindowEnabled looks at each window's own state; disabling the host alone would still leave its
// buttons in this list.
BOOL CALLBACK CollectEnabled(HWND window, LPARAM param) {
    if (IsWindowEnabled(window)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

struct Case {
    const wchar_t* scenario;
    std::wstring text;
};

TEST(FatalErrorTest, ShowsTheBoxOverADisabledWizardAndExitsWithZero) {
    // The long case sends 300 letters plus " tail" and expects the first 255 letters. In the text
    // case %s and %S both become the argument, %% becomes one %, and "% d", %d and %n stay as
    // written.
    const std::vector<Case> cases = {
        {L"main", L"7 is not a valid disk-number!\n"},
        {L"thread", L"7 is not a valid disk-number!\n"},
        {L"long", std::wstring(255, L'x')},
        // A localised text is never a format, and its argument is not one
        // either.
        {L"text", L"C:\\Game %s: 100% done, %d %n C:\\Game %s%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ChildProcess child;
        ASSERT_TRUE(child.Start(TestProgramFolder() + L"fatal_error_child.exe", c.scenario));
        HWND box = WaitForWindow(child.Pid(), L"#32770", nullptr);
        ASSERT_NE(box, nullptr);
        HWND host = WaitForWindow(child.Pid(), L"OrvaneStandIn", L"Stand-in host");
        HWND main = WaitForWindow(child.Pid(), L"OrvaneStandIn", L"Stand-in main");
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(GetWindow(box, GW_OWNER), main);
        EXPECT_FALSE(IsWindowEnabled(host));
        std::vector<HWND> enabled;
        EnumChildWindows(host, CollectEnabled, reinterpret_cast<LPARAM>(&enabled));
        EXPECT_TRUE(enabled.empty()) << enabled.size() << " descendants still enabled";

        SeenBox seen = ReadMessageBox(box);
        EXPECT_EQ(seen.caption, L"Error!");
        EXPECT_EQ(seen.text, c.text);
        EXPECT_TRUE(seen.HasButton(IDOK));
        EXPECT_FALSE(seen.HasButton(IDCANCEL));
        // Created only after the box has been read, since its fallback answers OK and closes the
        // box.
        MessageBoxWatcher watcher(child.Pid());
        watcher.SetFallback(IDOK);
        // A start value other than 0 keeps an unwritten code from passing as success.
        DWORD code = 1234;
        ASSERT_TRUE(child.Wait(20000, &code));
        EXPECT_EQ(code, 0u);
    }
}

}  // namespace

// setup.exe as a user starts it: a child process whose windows are found,
// read and answered from here. The command line decides the language, which
// shows in the main window's title and the refusal box; the exit codes, the
// self-removal of a ".tmp" copy, the permission test key, the missing
// InstallTypes message and the quit question of the main window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

// Folder that holds the built setup variants; SetupExe appends "core_setup_" and a variant name
// such as "run" or "noroot" to it.
const std::string kDir = ORVANE_SETUP_DIR;
constexpr int kMessageTextId = 0xFFFF;
const wchar_t kProductKey[] = L"Software\\Orvane Core Tests\\Core run";

// Widens byte by byte without a code page, so it is right only for ASCII paths and names.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}
std::wstring SetupExe(const char* product) {
    return Wide(kDir) + L"\\core_setup_" + Wide(product) + L".exe";
}

// Text past 1023 characters is cut. The buffer starts empty, so a window that is null or already
// gone gives an empty string.
std::wstring TextOf(HWND w) {
    wchar_t buffer[1024] = L"";
    GetWindowTextW(w, buffer, 1024);
    return buffer;
}

bool HasClass(HWND w, const wchar_t* name) {
    wchar_t cls[64] = L"";
    return GetClassNameW(w, cls, 64) > 0 && lstrcmpiW(cls, name) == 0;
}

// Carries the filter into FindOne and the result back out through the single LPARAM that
// EnumWindows passes on. A null accept means that process and class are enough.
struct Search {
    DWORD pid;
    const wchar_t* cls;
    bool (*accept)(HWND);
    HWND found;
};

// Returning TRUE asks EnumWindows for the next window, FALSE stops it at the first match. The
// process and class are tested first, so accept only ever sees windows of the right kind.
BOOL CALLBACK FindOne(HWND w, LPARAM param) {
    Search* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->pid || !HasClass(w, s->cls) || (s->accept && !s->accept(w))) return TRUE;
    s->found = w;
    return FALSE;
}

// EnumWindows returns only after the last callback, so the search can live on the stack. Its
// result is ignored because it is also FALSE when FindOne stops early; found alone tells whether
// there was a match. Hidden windows are listed too.
HWND FindTop(DWORD pid, const wchar_t* cls, bool (*accept)(HWND) = nullptr) {
    Search s = {pid, cls, accept, nullptr};
    EnumWindows(FindOne, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The host has the same dialog class, #32770, so the class cannot tell the two apart; the text
// control's id does.
bool IsVisibleMessageBox(HWND w) {
    return IsWindowVisible(w) && GetDlgItem(w, kMessageTextId) != nullptr;
}
// Visibility is left out on purpose: the refusal test has to find the host while it is hidden.
bool IsHost(HWND w) {
    return GetDlgItem(w, 1008) != nullptr;  // the host's Close button
}

// Null on timeout or when the process has ended without one.
HWND WaitForBox(DWORD pid, DWORD timeoutMs) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    HWND box = nullptr;
    for (DWORD waited = 0; waited < timeoutMs && !box; waited += 50) {
        box = FindTop(pid, L"#32770", IsVisibleMessageBox);
        // The wait doubles as the pause between two looks, so a process that ends without a box is
        // noticed at once rather than after the whole timeout.
        if (!box && process && WaitForSingleObject(process, 50) == WAIT_OBJECT_0) break;
    }
    if (process) CloseHandle(process);
    return box;
}

// Posted, not sent, so the call returns before the other process has handled it. The box may still
// be open afterwards, and a caller that needs it gone must wait.
void Press(HWND box, int id) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

// What a run showed up to its first message box, which is then answered.
struct Outcome {
    bool boxSeen = false;
    std::wstring boxText, boxCaption;
    bool mainFound = false, mainVisible = false;
    std::wstring mainTitle;
    bool hostFound = false, hostVisible = false;
    bool ended = false;
    // Starts at a value no test expects, so a setup that could not be started is not taken for one
    // that ended with 0.
    DWORD exitCode = 12345;
};

// Everything is read while the box is still open, because the answer lets the setup go on and its
// windows may vanish. Without a box the window fields keep their defaults, and the exit code is
// still collected.
Outcome RunToFirstBox(const std::wstring& exe, const std::wstring& args, int answer = IDOK) {
    Outcome o;
    ChildProcess child;
    if (!child.Start(exe, args)) {
        ADD_FAILURE() << "could not start the setup";
        return o;
    }
    if (HWND box = WaitForBox(child.Pid(), 20000)) {
        o.boxSeen = true;
        o.boxText = TextOf(GetDlgItem(box, kMessageTextId));
        o.boxCaption = TextOf(box);
        if (HWND main = FindTop(child.Pid(), L"INSTALL")) {
            o.mainFound = true;
            o.mainVisible = IsWindowVisible(main) != FALSE;
            o.mainTitle = TextOf(main);
        }
        if (HWND host = FindTop(child.Pid(), L"#32770", IsHost)) {
            o.hostFound = true;
            o.hostVisible = IsWindowVisible(host) != FALSE;
        }
        Press(box, answer);
    }
    o.ended = child.Wait(20000, &o.exitCode);
    return o;
}

// Any failure to open the key counts as absent, not only a missing key.
bool KeyExists(HKEY root, const wchar_t* path) {
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The prefix runs in a French locale, so the default language (French)
// differs from the list's first (English).
TEST(SetupCommandLine, TheLanguageOptionAsTheWindowsShowIt) {
    // The option is an index: 0 English, 1 French, 2 Italian. Text without leading digits counts
    // as 0, so "abc" gives English, while "1x" is read up to the x and gives French. An index
    // outside the list changes nothing: 2 followed by 99 stays Italian, and 99 alone leaves the
    // default.
    struct Case {
        const wchar_t* args;
        const wchar_t* language;
    } cases[] = {
        {L"-language=2", L"Italian"},
        {L"-LANGUAGE=1", L"French"},
        {L"-language=abc", L"English"},
        {L"-language=", L"English"},
        {L"-language=1x", L"French"},
        {L"-language=-1", L"French"},  // ignored: the default
        {L"-language=99", L"French"},
        {L"-language=0 -language=2", L"Italian"},
        {L"-language=2 -language=99", L"Italian"},
        {L"\"-language=0\"", L"English"},
        {L"-language= 2", L"English"},  // two tokens: index 0, then "2"
        {L"", L"French"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "args: " << std::string(c.args, c.args + wcslen(c.args)));
        Outcome o = RunToFirstBox(SetupExe("run"), c.args);
        ASSERT_TRUE(o.boxSeen);
        const std::wstring suffix = std::wstring(L" (") + c.language + L")";
        EXPECT_EQ(o.mainTitle, L"Core Setup" + suffix);
        EXPECT_EQ(o.boxText, L"Not installed" + suffix);
        EXPECT_EQ(o.boxCaption, L"Exit" + suffix);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.exitCode, 0u);
    }
}

TEST(SetupDriver, ARefusingCheckLeavesTheMainWindowVisibleAndTheHostHidden) {
    Outcome o = RunToFirstBox(SetupExe("run"), L"");
    ASSERT_TRUE(o.boxSeen);
    EXPECT_TRUE(o.mainFound);
    EXPECT_TRUE(o.mainVisible);
    EXPECT_TRUE(o.hostFound);
    EXPECT_FALSE(o.hostVisible);
    EXPECT_EQ(o.exitCode, 0u);
    // The permission test's key was made and removed again.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\OrvaneSetup Test"));
}

// The text carries no language suffix but the caption does, so the language is already chosen when
// this message appears.
TEST(SetupDriver, NoInstallTypesShowsTheFixedMessageBeforeAnyWindow) {
    Outcome o = RunToFirstBox(SetupExe("noinstalltypes"), L"-language=0");
    ASSERT_TRUE(o.boxSeen);
    EXPECT_EQ(o.boxText, L"Could not find installtypes section in the XML!");
    EXPECT_EQ(o.boxCaption, L"Exit (English)");
    EXPECT_FALSE(o.mainFound);
    EXPECT_FALSE(o.hostFound);
    EXPECT_EQ(o.exitCode, 0u);
}

// The exit code is unsigned here, so -1 reads as 0xFFFFFFFF. Whether a box was seen is not
// checked, as either way is accepted.
TEST(SetupExitCodes, MinusOneWhenArchivesScriptOrLanguagesCannotBeLoaded) {
    struct Case {
        std::wstring exe;
        const char* what;
    } cases[] = {
        {Wide(ORVANE_STUB), "no archives"},
        {SetupExe("noroot"), "no root element"},
        {SetupExe("nolanguages"), "no Languages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = RunToFirstBox(c.exe, L"");  // a loader's box, if any, is answered
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.exitCode, 0xFFFFFFFFu);
        EXPECT_FALSE(o.mainFound);
    }
}

// The value is a list of strings separated by zeros. Each zero becomes a bar, so that one find can
// search the whole list and its length can be compared. A missing or unreadable value gives an
// empty string.
std::wstring PendingRenames() {
    HKEY key;
    std::wstring all;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return all;
    std::vector<wchar_t> data(65536);
    // Holds the buffer's size in bytes going in and the size of the stored data coming out, hence
    // the division in the loop.
    DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t)), type = 0;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &bytes) == ERROR_SUCCESS) {
        for (DWORD i = 0; i < bytes / sizeof(wchar_t); ++i) all += data[i] ? data[i] : L'|';
    }
    RegCloseKey(key);
    return all;
}

// The upper-case name also shows that the ".tmp" ending is matched without regard to case. The
// process id in the folder name keeps runs apart.
TEST(SetupSelfRemoval, ASetupTmpCopySchedulesItsDeletionAndRunsAsUsual) {
    const std::wstring folder = L"C:\\orvane-core-tmp-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\SETUP.TMP";
    ASSERT_TRUE(CopyFileW(SetupExe("run").c_str(), copy.c_str(), FALSE));
    Outcome o = RunToFirstBox(copy, L"-language=0");
    EXPECT_TRUE(o.boxSeen);  // the run went on to the checks
    EXPECT_EQ(o.exitCode, 0u);
    const std::wstring pending = PendingRenames();
    // The drive is cut off, so for process 42 the search is for "\orvane-core-tmp-42\SETUP.TMP",
    // whatever form the stored path has before it.
    EXPECT_NE(pending.find(copy.substr(2)), std::wstring::npos) << "pending: " << pending.size();
    // A program not ending in ".tmp" schedules nothing.
    const size_t before = pending.size();
    RunToFirstBox(SetupExe("run"), L"");
    EXPECT_EQ(PendingRenames().size(), before);
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(SetupMainWindow, ClosingItAsksTheQuitQuestion) {
    // The product looks installed, so the checks pass and the host shows.
    HKEY key;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kProductKey, &key), ERROR_SUCCESS);
    const wchar_t path[] = L"C:\\orvane core installed";
    CreateDirectoryW(path, nullptr);
    // The size of a string value is in bytes and includes the terminating zero, which sizeof of
    // the array gives.
    RegSetValueExW(key, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   sizeof(path));
    DWORD version = 0x100, language = 16;
    RegSetValueExW(key, L"Version", 0, REG_DWORD, reinterpret_cast<BYTE*>(&version), 4);
    RegSetValueExW(key, L"Language", 0, REG_DWORD, reinterpret_cast<BYTE*>(&language), 4);
    const wchar_t sku[] = L"CORE-IT";
    RegSetValueExW(key, L"SKUType", 0, REG_SZ, reinterpret_cast<const BYTE*>(sku), sizeof(sku));
    RegCloseKey(key);

    ChildProcess child;
    ASSERT_TRUE(child.Start(SetupExe("run"), L""));
    HWND host = nullptr, main = nullptr;
    // The host can exist before it is shown, so finding it is not enough. The loop gives it 200
    // rounds of 50 ms, about ten seconds.
    for (int i = 0; i < 200 && !(host && IsWindowVisible(host)); ++i) {
        Sleep(50);
        host = FindTop(child.Pid(), L"#32770", IsHost);
    }
    ASSERT_TRUE(host && IsWindowVisible(host));
    main = FindTop(child.Pid(), L"INSTALL");
    ASSERT_NE(main, nullptr);
    // The installed product's language (Italian) wins over the default.
    EXPECT_EQ(TextOf(main), L"Core Setup (Italian)");

    PostMessageW(main, WM_CLOSE, 0, 0);
    HWND box = WaitForBox(child.Pid(), 10000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(box, kMessageTextId)), L"Quit (Italian)");
    EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
    Press(box, IDNO);
    // The first box must be gone before the next WM_CLOSE; otherwise WaitForBox could return the
    // old one and Yes would go to a dying window.
    for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
    EXPECT_TRUE(IsWindow(main));  // the window never closes itself
    EXPECT_TRUE(IsWindowVisible(host));

    PostMessageW(main, WM_CLOSE, 0, 0);
    box = WaitForBox(child.Pid(), 10000);
    ASSERT_NE(box, nullptr);
    Press(box, IDYES);
    DWORD code = 1;
    EXPECT_TRUE(child.Wait(20000, &code));
    EXPECT_EQ(code, 0u);
    // The other tests using this setup expect "Not installed", so the key must not outlive this
    // one.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProductKey);
}

}  // namespace

// The install thread on stand-in windows: a hidden copy page and wizard host
// that record what the thread posts. Real files, real registry; the fatal
// paths run in a child process whose error box the test reads.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MessageBoxWatcher.h"
#include "PlanTestSupport.h"
#include "RegistrySandbox.h"
#include "TransferTestSupport.h"
#include "config/SetupScript.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/InstallThread.h"
#include "install/Registration.h"
#include "install/Rollback.h"
#include "services/Registry.h"
#include "services/ShellFunctions.h"
#include "services/Win32Handles.h"
#include "services/WindowsVersion.h"
#include "vornXML/XMLTree.h"
#include "wizardbase/WizardFramework.h"

namespace {

constexpr WCHAR kMediaCenterKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Media Center";
constexpr WCHAR kProductKey[] = L"Software\\Orvane Thread Studio\\Thread Test";
const std::wstring kUninstallKey = std::wstring(kUninstallKeyPath) + L"\\Orvane Thread Test";
constexpr size_t kMiB = 1048576;

struct Posted {
    HWND window;
    UINT message;
    WPARAM wParam;
    uint32_t pageFlags;  // the copy page's entry when the message arrived
};

std::vector<Posted> g_Posted;
WizardPage g_TestPages[1];
HANDLE g_Thread = nullptr;
bool g_CancelOnFirstReport = false;
bool g_AcknowledgePositions = true;
// Set: at the first report the stand-in asks for a pause, as the quit
// question does, notes whether it got one and lets the thread go on.
bool g_PauseOnFirstReport = false;
bool g_PauseTaken = false;

LRESULT CALLBACK StandInProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_UPDATEBUTTONS && message <= WM_FILESCOMMITTED) {
        g_Posted.push_back({hwnd, message, wParam, g_TestPages[0].flags});
        // As the copy page does once it has shown a position.
        if (message == WM_INSTALLPROGRESS && g_AcknowledgePositions) OnInstallPositionShown();
        if (message == WM_INSTALLPROGRESS && g_PauseOnFirstReport) {
            g_PauseOnFirstReport = false;
            g_PauseTaken = PauseInstall();
            if (g_PauseTaken) ResumeInstall();
        }
        if (message == WM_INSTALLPROGRESS && g_CancelOnFirstReport && !g_CancelCopy) {
            // As the wizard does while it asks the user: the thread waits.
            SuspendThread(g_Thread);
            g_CancelCopy = 1;
            ResumeThread(g_Thread);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeStandIn() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = StandInProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OrvaneThreadStandIn";
        registered = RegisterClassW(&wc) != 0;
    }
    // Hidden: the thread only posts to it.
    return CreateWindowExW(0, L"OrvaneThreadStandIn", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Waits for g_Thread's end while the windows receive what it posts.
// False when it did not end in time.
bool RunInstallThreadToItsEnd(DWORD* exitCode) {
    bool ended = false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000;) {
        DWORD r = MsgWaitForMultipleObjects(1, &g_Thread, FALSE, 1000, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (r == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    GetExitCodeThread(g_Thread, exitCode);
    CloseHandle(g_Thread);
    g_Thread = nullptr;
    return ended;
}

// Runs the thread to its end while the windows receive what it posts.
bool RunInstallThread(HWND page, DWORD* exitCode) {
    g_Thread = CreateThread(nullptr, 0, InstallThreadProc, page, 0, nullptr);
    return g_Thread && RunInstallThreadToItsEnd(exitCode);
}

std::string Attr(const char* name, const std::wstring& value) {
    return std::string(" ") + name + "=\"" + Narrow(value) + "\"";
}

std::string Script(const std::string& company, const std::string& install) {
    return R"(<OrvaneSetup><Version ProductName="Orvane Thread Test" ProductVersion="1.1"/>)"
           R"(<InstallTypes><InstallType Name="Full" Description="Full"/></InstallTypes>)"
           "<Install CompanyRegkey=\"" +
           company +
           R"(" ProductRegkey="Thread Test" GameExeName="game.exe" UninstallExe="uninst.exe")"
           R"( NumDisks="1">)" +
           install + "</Install></OrvaneSetup>";
}

bool KeyExists(HKEY root, const std::wstring& key) {
    win::RegKey k;
    return k.Open(root, key.c_str()) == ERROR_SUCCESS;
}

DWORD ReadDword(HKEY root, const WCHAR* key, const WCHAR* name) {
    win::RegKey k;
    DWORD value = 0, bytes = sizeof value, type = 0;
    if (k.Open(root, key) != ERROR_SUCCESS ||
        RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0xFFFFFFFF;
    return value;
}

void SetMediaCenter(const WCHAR* ident) {
    if (!ident) {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kMediaCenterKey);
        return;
    }
    win::RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kMediaCenterKey), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"Ident", 0, REG_SZ, reinterpret_cast<const BYTE*>(ident),
                             DWORD((wcslen(ident) + 1) * 2)),
              ERROR_SUCCESS);
}

std::wstring MediaCenterLink(const WCHAR* name) {
    WCHAR base[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base);
    return std::wstring(base) + L"\\Media Center Programs\\" + name + L".lnk";
}

class InstallThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        host_ = MakeStandIn();
        page_ = MakeStandIn();
        ASSERT_TRUE(host_ && page_);
        Reset();
    }

    // A fresh start for each case of a table: folders, globals, keys.
    void Reset() {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Orvane Thread Studio");
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey.c_str());
        base_ = MakeScratchFolder(
            L"thread-" + Widen(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        source_ = base_ + L"\\disc";
        CreateDirectoryW(source_.c_str(), nullptr);
        big_ = MakeBytes(10 * kMiB, 7);
        ASSERT_TRUE(WriteFileBytes(source_ + L"\\big.bin", big_));
        ASSERT_TRUE(WriteFileBytes(source_ + L"\\small.bin", "small file"));
        ASSERT_TRUE(WriteFileBytes(source_ + L"\\empty.bin", ""));
        install_ = base_ + L"\\Game";
        wcscpy(g_InstallPath, install_.c_str());
        g_ProductVersion = ParseProductVersion(L"1.1");

        g_Posted.clear();
        g_CancelOnFirstReport = false;
        g_AcknowledgePositions = true;
        g_CancelCopy = 0;
        g_PauseOnFirstReport = false;
        g_PauseTaken = false;
        g_BytesDone = 0;
        g_ProgressBase = g_ProgressEnd = 0;
        ClearRollbackList();
        g_TestPages[0] = {nullptr, 107, nullptr, PAGE_CLOSE};
        g_PageTable = g_TestPages;
        g_PageCount = 1;
        g_CurrentPage = 0;
        g_WizardWnd = host_;
    }
    void TearDown() override {
        DestroyWindow(host_);
        DestroyWindow(page_);
        g_WizardWnd = nullptr;
        ClearRollbackList();
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Orvane Thread Studio");
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey.c_str());
    }

    // Loads the script and sizes the plan, as the start-up checks do.
    void Use(const std::string& install) {
        vorn::XMLTreeNode* root = UseScript(Script("Orvane Thread Studio", install));
        ASSERT_TRUE(root);
        ASSERT_TRUE(LoadInstallTypes(root));
    }

    std::vector<WPARAM> Positions() const {
        std::vector<WPARAM> out;
        for (const Posted& p : g_Posted)
            if (p.message == WM_INSTALLPROGRESS) out.push_back(p.wParam);
        return out;
    }

    std::wstring base_, source_, install_;
    std::string big_;
    HWND host_ = nullptr, page_ = nullptr;
};

struct MediaCenterCase {
    const WCHAR* ident;  // null: no Media Center
};

// The positions the page was sent: at least the first, rising, each one a
// report's (a step of the 10 MiB file, or its end), at a limited rate, and
// the published position at the end of the span.
void ExpectPositionsOfOneBigFile(const std::vector<WPARAM>& positions) {
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), 500u) << "the first report is posted at once";
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(positions[i] % 500, 0u) << i;
        EXPECT_LE(positions[i], 5000u) << i;
        if (i > 0) {
            EXPECT_GE(positions[i], positions[i - 1]) << i;
        }
    }
    EXPECT_EQ(GetInstallPosition(), 5000);
}

TEST_F(InstallThreadTest, FilesWithProgressThenRegistrationThenDone) {
    const std::wstring links = base_ + L"\\menu";
    const std::string install =
        "<Files><File" + Attr("Source", source_ + L"\\big.bin") + " Target=\"big.bin\"/></Files>" +
        "<MediaCenter><Files><File" + Attr("Source", source_ + L"\\empty.bin") +
        R"( Target="mc.bin"/></Files></MediaCenter>)" + "<Shortcuts><Shortcut" +
        Attr("LinkPath", links) +
        R"( LinkFile="Big.lnk" TargetPath="%var:install_path%" TargetFile="big.bin"/></Shortcuts>)" +
        "<InternetShortcuts><InternetShortcut" + Attr("Path", links) +
        R"( Name="Web" URL="http://example.com/"/></InternetShortcuts>)" +
        "<MediaCenter><MediaCenterLink Name=\"Orvane Thread Test\"" + Attr("TargetPath", install_) +
        R"( TargetFile="app.xml"><application/></MediaCenterLink></MediaCenter>)" +
        R"(<FileTypes><FileType Extension=".orvthr" Description="d" RegkeyName="Orvane.Thread"/>)"
        "</FileTypes>";
    const std::vector<MediaCenterCase> cases = {{nullptr}, {L"5.0"}};

    for (const MediaCenterCase& c : cases) {
        Reset();
        SetMediaCenter(c.ident);
        // A file of the same name as a target is replaced, and no backup of
        // it is left once the files are in place.
        CreateDirectoryW(install_.c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(install_ + L"\\big.bin", "old"));
        Use(install);
        DWORD exitCode = 99;
        ASSERT_TRUE(RunInstallThread(page_, &exitCode));
        EXPECT_EQ(exitCode, 0u);

        ExpectPositionsOfOneBigFile(Positions());
        // The order: every progress report, then the commit's news, then
        // done, all to the copy page; the page table is the wizard's own and
        // the thread leaves it as it was.
        ASSERT_GE(g_Posted.size(), 3u);
        const Posted& committed = g_Posted[g_Posted.size() - 2];
        EXPECT_EQ(committed.window, page_);
        EXPECT_EQ(committed.message, WM_FILESCOMMITTED);
        for (const Posted& p : g_Posted) EXPECT_EQ(p.pageFlags, PAGE_CLOSE);
        EXPECT_EQ(g_Posted.back().window, page_);
        EXPECT_EQ(g_Posted.back().message, WM_INSTALLDONE);
        for (size_t i = 0; i + 2 < g_Posted.size(); ++i) {
            EXPECT_EQ(g_Posted[i].window, page_);
            EXPECT_EQ(g_Posted[i].message, UINT(WM_INSTALLPROGRESS));
        }

        std::map<std::string, std::string> files = ListTree(install_);
        EXPECT_EQ(files["big.bin"], big_);
        for (const auto& file : files)
            EXPECT_NE(file.first.rfind(".orvbak", 0), 0u) << "the backup folder is gone";
        EXPECT_EQ(files.count("mc.bin"), c.ident ? 1u : 0u);
        EXPECT_EQ(files.count("app.xml"), c.ident ? 1u : 0u);
        std::wstring mcLink = MediaCenterLink(L"Orvane Thread Test");
        EXPECT_EQ(PathExists(mcLink), c.ident != nullptr);
        DeleteFileW(mcLink.c_str());
        EXPECT_TRUE(PathExists(links + L"\\Big.lnk"));
        EXPECT_TRUE(PathExists(links + L"\\Web.url"));
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProductKey, L"Version"), 0x101u);
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L".orvthr"));
        DeleteRegistryTree(HKEY_CLASSES_ROOT, L".orvthr");
        DeleteRegistryTree(HKEY_CLASSES_ROOT, L"Orvane.Thread");
        SetMediaCenter(nullptr);
    }
}

// The file pass installs the game program, whose version resource (1.2)
// is registered rather than the script's 1.1. And the copy page's quit can
// reach the roll-back after the thread passed its last cancel point and
// ended normally: the installation is complete and stays as it is.
TEST_F(InstallThreadTest, TheGamesVersionIsRegisteredAndALateQuitKeepsTheInstallation) {
    CreateDirectoryW(install_.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(install_ + L"\\big.bin", "old"));
    const std::wstring game = source_ + L"\\game.exe";
    ASSERT_TRUE(CopyFileW((TestProgramFolder() + L"orvane_versioned_game.exe").c_str(),
                          game.c_str(), FALSE));
    Use("<Files><File" + Attr("Source", source_ + L"\\big.bin") + " Target=\"big.bin\"/><File" +
        Attr("Source", game) + " Target=\"game.exe\"/></Files>");
    DWORD exitCode = 99;
    ASSERT_TRUE(RunInstallThread(page_, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    ASSERT_FALSE(g_Posted.empty());
    EXPECT_EQ(g_Posted.back().message, WM_INSTALLDONE);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProductKey, L"Version"), 0x102u);

    g_CancelCopy = 1;
    RemoveInstalledFiles();
    std::map<std::string, std::string> files = ListTree(install_);
    EXPECT_EQ(files.size(), 2u) << "no backup, no backup folder";
    EXPECT_EQ(files["big.bin"], big_);
    EXPECT_EQ(files["game.exe"], ReadFileBytes(game));
    EXPECT_TRUE(PathExists(install_));
}

struct CancelCase {
    const char* what;
    bool existingFolder;  // false: a fresh installation
    bool cancelAtStart;   // else at the first report the page receives
};

TEST_F(InstallThreadTest, CancelAtAProgressReportRollsBackToTheFolderAsBefore) {
    const std::string install =
        "<Files><File" + Attr("Source", source_ + L"\\big.bin") + " Target=\"big.bin\"/>" +
        "<File" + Attr("Source", source_ + L"\\small.bin") + " Target=\"second.bin\"/>" + "<File" +
        Attr("Source", source_ + L"\\small.bin") + " Target=\"data\\third.bin\"/>" + "</Files>";
    const std::vector<CancelCase> cases = {
        {"an existing installation, cancelled at the first report", true, true},
        {"an existing installation, cancelled while the page gets reports", true, false},
        {"a fresh installation leaves no folder behind", false, true},
    };
    for (const CancelCase& c : cases) {
        Reset();
        if (c.existingFolder) {
            CreateDirectoryW(install_.c_str(), nullptr);
            ASSERT_TRUE(WriteFileBytes(install_ + L"\\big.bin", "old big"));
            ASSERT_TRUE(WriteFileBytes(install_ + L"\\second.bin", "old second"));
            ASSERT_TRUE(WriteFileBytes(install_ + L"\\keep.txt", "the user's"));
        }
        std::map<std::string, std::string> before = ListTree(install_);
        Use(install);
        g_CancelCopy = c.cancelAtStart ? 1 : 0;
        g_CancelOnFirstReport = !c.cancelAtStart;
        DWORD exitCode = 99;
        ASSERT_TRUE(RunInstallThread(page_, &exitCode)) << c.what;
        EXPECT_EQ(exitCode, 0u);

        // Ended inside the file pass: no commit, no done, Close still on.
        for (const Posted& p : g_Posted) EXPECT_EQ(p.message, WM_INSTALLPROGRESS) << c.what;
        EXPECT_EQ(g_TestPages[0].flags, PAGE_CLOSE);
        EXPECT_FALSE(IsInstallCommitted());
        EXPECT_EQ(g_ReadHandle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(g_WriteHandle, INVALID_HANDLE_VALUE);
        // The partly written target is closed: it opens without sharing.
        {
            win::Handle target(CreateFileW((install_ + L"\\big.bin").c_str(), GENERIC_WRITE, 0,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
            EXPECT_TRUE(target.IsValid()) << c.what;
        }
        EXPECT_FALSE(PathExists(install_ + L"\\data\\third.bin")) << c.what;

        RemoveInstalledFiles();
        if (c.existingFolder)
            EXPECT_EQ(ListTree(install_), before) << c.what;
        else
            EXPECT_FALSE(PathExists(install_)) << c.what;
    }
}

TEST_F(InstallThreadTest, EachPassHandsOnlyItsOwnSectionsToTheirHandler) {
    const std::wstring links = base_ + L"\\menu";
    const std::string shortcut = "<Shortcut" + Attr("LinkPath", links) +
                                 R"( LinkFile="Nested.lnk" TargetPath=")" + Narrow(source_) +
                                 R"(" TargetFile="small.bin"/>)";
    const std::string fileType =
        R"(<FileTypes><FileType Extension=".orvnest" Description="d" RegkeyName="Orvane.Nest"/>)"
        "</FileTypes>";
    const std::string install =
        // Sections inside another kind of section are not sections there.
        "<Shortcuts>" + fileType + "<InternetShortcuts><InternetShortcut" + Attr("Path", links) +
        R"( Name="Nested" URL="http://x/"/></InternetShortcuts></Shortcuts>)" +
        "<FileTypes><Shortcuts>" + shortcut + "</Shortcuts></FileTypes>" +
        // A condition that holds is walked, others are not.
        R"(<Platform MinVersion="NT4"><InternetShortcuts><InternetShortcut)" + Attr("Path", links) +
        R"( Name="Held" URL="http://x/"/></InternetShortcuts></Platform>)" +
        R"(<Unknown><InternetShortcuts><InternetShortcut)" + Attr("Path", links) +
        R"( Name="Unknown" URL="http://x/"/></InternetShortcuts></Unknown>)";
    Use(install);
    const vorn::XMLTreeNode* root = GetScriptRoot();
    const vorn::XMLTreeNode* section = root->FindChild("Install");
    win::ComInit com;
    for (const char* pass : {"Files", "Shortcuts", "InternetShortcuts", "MediaCenter", "FileTypes"})
        EXPECT_TRUE(ProcessSection(section, pass, SectionMode::kInstall)) << pass;
    EXPECT_TRUE(ProcessSection(nullptr, "Files", SectionMode::kInstall));
    EXPECT_TRUE(PathExists(links + L"\\Held.url"));
    EXPECT_FALSE(PathExists(links + L"\\Unknown.url"));
    EXPECT_FALSE(PathExists(links + L"\\Nested.url"));
    EXPECT_FALSE(PathExists(links + L"\\Nested.lnk"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".orvnest"));
    // The remove mode walks only Files sections.
    EXPECT_TRUE(ProcessSection(section, "InternetShortcuts", SectionMode::kRemove));
    EXPECT_TRUE(PathExists(links + L"\\Held.url"));
}

// The fatal paths. Each runs in a child process (this program, told by
// ORVANE_THREAD_CASE which step to break), ends with its error box, which
// the parent answers.
struct FatalCase {
    const char* name;
    const WCHAR* message;
    bool filesInstalled;
    bool shortcutMade;
    bool urlMade;
    bool productRegistered;
};

// After the commit the files stay and the failing step is taken back
// whole: the links step's good shortcut and address before the broken one
// go, and so does the product key that the registration wrote before the
// file type it could not register.
const wchar_t kLinksFailed[] = L"The files are in place; the shortcuts failed.";
const wchar_t kRegistrationFailed[] = L"The files are in place; the registration failed.";
const std::vector<FatalCase> kFatalCases = {
    {"programs", L"Could not retrieve necessary directory information", false, false, false, false},
    {"shortcuts", kLinksFailed, true, false, false, false},
    {"urls", kLinksFailed, true, false, false, false},
    {"mediacenter", kLinksFailed, true, false, false, false},
    {"registry", kRegistrationFailed, true, true, true, false},
    {"filetypes", kRegistrationFailed, true, true, true, false},
};

std::string FatalInstall(const std::string& which, const std::wstring& source,
                         const std::wstring& links) {
    std::string install = "<Files><File" + Attr("Source", source + L"\\small.bin") +
                          " Target=\"small.bin\"/></Files>";
    install += "<Shortcuts><Shortcut" + Attr("LinkPath", links) + R"( LinkFile="Small.lnk")" +
               R"( TargetPath="%var:install_path%" TargetFile="small.bin"/>)" +
               (which == "shortcuts" ? R"(<Shortcut LinkFile="x.lnk"/>)" : "") + "</Shortcuts>";
    install += "<InternetShortcuts><InternetShortcut" + Attr("Path", links) + R"( Name="Web")" +
               (which == "urls" ? "" : R"( URL="http://x/")") + "/></InternetShortcuts>";
    install +=
        R"(<MediaCenter><MediaCenterLink Name="Orvane Fatal" TargetPath="C:\" TargetFile="f.xml"/>)"
        "</MediaCenter>";
    install += R"(<FileTypes><FileType Extension=")" +
               std::string(which == "filetypes" ? "orvfatal" : ".orvfatal") +
               R"(" Description="d" RegkeyName="Orvane.Fatal"/></FileTypes>)";
    return install;
}

TEST(InstallThreadChild, DISABLED_FailingStep) {
    const wchar_t* which = _wgetenv(L"ORVANE_THREAD_CASE");
    const wchar_t* folder = _wgetenv(L"ORVANE_THREAD_FOLDER");
    ASSERT_TRUE(which && folder && LoadTestProduct());
    std::string name = Narrow(which);
    std::wstring base = folder;
    wcscpy(g_InstallPath, (base + L"\\Game").c_str());
    std::string company = name == "registry" ? std::string(300, 'a') : "Orvane Thread Studio";
    vorn::XMLTreeNode* root =
        UseScript(Script(company, FatalInstall(name, base + L"\\disc", base + L"\\menu")));
    ASSERT_TRUE(root && LoadInstallTypes(root));
    RegistrySandbox* sandbox = nullptr;
    if (name == "programs") {
        // No shell and no registry values: no programs folder at all.
        g_ShellFunctions.loaded = false;
        g_ShellFunctions.loadFailed = true;
        sandbox = new RegistrySandbox;
        ASSERT_TRUE(sandbox->Ok());
    }
    static WizardPage pages[1] = {{nullptr, 107, nullptr, PAGE_CLOSE}};
    g_PageTable = pages;
    g_CurrentPage = 0;
    g_WizardWnd = MakeStandIn();
    DWORD exitCode = 0;
    RunInstallThread(MakeStandIn(), &exitCode);
    // Only reached when no step failed.
    ExitProcess(3);
}

TEST_F(InstallThreadTest, EachFailingStepEndsWithItsMessage) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::wstring links = base_ + L"\\menu";
    for (const FatalCase& c : kFatalCases) {
        RemoveTree(install_);
        RemoveTree(links);
        SetMediaCenter(std::string(c.name) == "mediacenter" ? L"5.0" : nullptr);
        SetEnvironmentVariableW(L"ORVANE_THREAD_CASE", Widen(c.name).c_str());
        SetEnvironmentVariableW(L"ORVANE_THREAD_FOLDER", base_.c_str());
        ChildProcess child;
        ASSERT_TRUE(child.Start(exe,
                                L"--gtest_also_run_disabled_tests "
                                L"--gtest_filter=InstallThreadChild.DISABLED_FailingStep"));
        MessageBoxWatcher watcher(child.Pid());
        watcher.Expect(IDOK);
        DWORD exitCode = 99;
        ASSERT_TRUE(child.Wait(60000, &exitCode)) << c.name;
        EXPECT_EQ(exitCode, 0u) << c.name;
        std::vector<SeenBox> boxes = watcher.Seen();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].caption, L"Error!");
        EXPECT_EQ(boxes[0].text, c.message);

        // The steps before the failing one were made, those after were not.
        EXPECT_EQ(PathExists(install_ + L"\\small.bin"), c.filesInstalled) << c.name;
        EXPECT_EQ(PathExists(links + L"\\Small.lnk"), c.shortcutMade) << c.name;
        EXPECT_EQ(PathExists(links + L"\\Web.url"), c.urlMade) << c.name;
        EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, kProductKey), c.productRegistered) << c.name;
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".orvfatal")) << c.name;
        // Nothing of a step taken back is left: no folder it made, no key.
        if (!c.shortcutMade && std::string(c.name) != "programs")
            EXPECT_FALSE(PathExists(links)) << c.name;
        if (std::string(c.name) == "filetypes") {
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Orvane Thread Studio")) << c.name;
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey.c_str())) << c.name;
        }
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Orvane Thread Studio");
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey.c_str());
    }
    SetMediaCenter(nullptr);
}

// A quit confirmed after the file pass's last cancel point, before the
// commit (here: a pass with nothing to copy, so there is no cancel point at
// all), is still a quit: nothing is committed or registered, and neither
// the commit's news nor a completion is posted.
TEST_F(InstallThreadTest, AQuitBeforeTheCommitIsRolledBack) {
    const std::wstring links = base_ + L"\\menu";
    CreateDirectoryW(install_.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(install_ + L"\\x.bin", "there"));
    Use("<Files/><Shortcuts><Shortcut" + Attr("LinkPath", links) +
        R"( LinkFile="Late.lnk" TargetPath="%var:install_path%" TargetFile="x.bin"/></Shortcuts>)");
    g_CancelCopy = 1;
    DWORD exitCode = 99;
    ASSERT_TRUE(RunInstallThread(page_, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    for (const Posted& p : g_Posted) EXPECT_NE(p.message, UINT(WM_INSTALLDONE));
    for (const Posted& p : g_Posted) EXPECT_NE(p.message, UINT(WM_FILESCOMMITTED));
    EXPECT_FALSE(IsInstallCommitted());
    EXPECT_FALSE(IsRollbackCommitted());
    EXPECT_FALSE(PathExists(links + L"\\Late.lnk"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// The thread itself allows the quit question at its start: a run that
// follows a committed one may be paused and cancelled again.
TEST_F(InstallThreadTest, TheThreadAllowsTheQuitAtItsStart) {
    Use("<Files><File" + Attr("Source", source_ + L"\\small.bin") +
        " Target=\"small.bin\"/></Files>");
    DWORD exitCode = 99;
    ASSERT_TRUE(RunInstallThread(page_, &exitCode));
    ASSERT_TRUE(IsInstallCommitted());
    EXPECT_FALSE(PauseInstall()) << "committed: nothing to ask";
    RemoveTree(install_);

    Reset();
    Use("<Files><File" + Attr("Source", source_ + L"\\big.bin") + " Target=\"big.bin\"/></Files>");
    g_PauseOnFirstReport = true;
    g_CancelOnFirstReport = true;
    ASSERT_TRUE(RunInstallThread(page_, &exitCode));
    EXPECT_TRUE(g_PauseTaken);
    // Cancelled inside the file pass.
    for (const Posted& p : g_Posted) ASSERT_EQ(p.message, UINT(WM_INSTALLPROGRESS));
    EXPECT_FALSE(IsInstallCommitted());
    RemoveInstalledFiles();
    EXPECT_FALSE(PathExists(install_));
}

// Fractions past the plan (an Archive without a Size) and below it stay
// within the file pass's span of positions.
TEST_F(InstallThreadTest, PositionsStayWithinTheSpan) {
    struct Row {
        double fraction;
        WPARAM position;
    };
    const Row rows[] = {{0.0, 1000},  {0.5, 3500},  {1.0, 6000},   {1.5, 6000},
                        {40.0, 6000}, {1e30, 6000}, {-0.25, 1000}, {NAN, 1000}};
    g_CopyPageWindow = page_;
    g_ProgressBase = 1000;
    g_ProgressEnd = 1000 + kProgressSpan;
    for (const Row& r : rows) {
        PostInstallPosition(r.fraction);
        EXPECT_EQ(GetInstallPosition(), int32_t(r.position)) << r.fraction;
    }
}

// A report per chunk must not become a message per chunk: posted messages
// are taken before input, so a queue kept full holds the user's click on
// Close until the copy is over. At most one waits in the queue, and the
// next comes only once the page has shown it.
TEST_F(InstallThreadTest, AtMostOneProgressMessageWaitsForThePage) {
    g_CopyPageWindow = page_;
    g_ProgressBase = 0;
    g_ProgressEnd = kProgressSpan;
    g_AcknowledgePositions = false;
    OnInstallPositionShown();
    Sleep(2 * kProgressIntervalMs);
    for (int i = 1; i <= 1000; ++i) PostInstallPosition(i / 1000.0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(Positions(), std::vector<WPARAM>{5}) << "one message for a thousand reports";
    EXPECT_EQ(GetInstallPosition(), kProgressSpan) << "the latest position is published";

    // Shown: after the interval the next report is posted, with the
    // position it publishes.
    OnInstallPositionShown();
    Sleep(2 * kProgressIntervalMs);
    PostInstallPosition(0.5);
    PostInstallPosition(0.75);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(Positions(), (std::vector<WPARAM>{5, 2500}));
    EXPECT_EQ(GetInstallPosition(), 3750);
}

struct LateQuestionCase {
    const char* what;
    int answer;  // IDYES or IDNO
};

// The question opens after the file pass's last report, before the commit
// (here: a pass with nothing to copy, so there is no report at all). The
// thread must not commit behind it: it waits at the commit for the answer,
// and Yes is then a roll-back, never a complete installation.
TEST_F(InstallThreadTest, AQuestionOpenAtTheCommitIsAnsweredBeforeTheThreadGoesOn) {
    const std::wstring links = base_ + L"\\menu";
    const LateQuestionCase cases[] = {{"Yes", IDYES}, {"No", IDNO}};
    for (const LateQuestionCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        CreateDirectoryW(install_.c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(install_ + L"\\x.bin", "there"));
        const std::map<std::string, std::string> before = ListTree(install_);
        Use("<Files/><Shortcuts><Shortcut" + Attr("LinkPath", links) +
            R"( LinkFile="Late.lnk" TargetPath="%var:install_path%" TargetFile="x.bin"/>)"
            "</Shortcuts>");
        // The user's Close: the question is open before the thread decides.
        ASSERT_TRUE(PauseInstall());
        g_Thread = CreateThread(nullptr, 0, InstallThreadProc, page_, 0, nullptr);
        ASSERT_NE(g_Thread, nullptr);
        // The thread sets the file pass's span just before the pass, which
        // has nothing to copy: the commit comes next. Nothing is posted
        // before the commit, so this is the last sign that it got there.
        bool inPass = false;
        for (DWORD start = GetTickCount(); !inPass && GetTickCount() - start < 30000;) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            inPass = *static_cast<volatile int32_t*>(&g_ProgressEnd) == kProgressSpan;
        }
        ASSERT_TRUE(inPass);
        // However long the answer takes, nothing is committed behind it,
        // and the page hears of no commit.
        EXPECT_EQ(WaitForSingleObject(g_Thread, 300), DWORD(WAIT_TIMEOUT));
        EXPECT_FALSE(IsInstallCommitted());
        EXPECT_FALSE(IsRollbackCommitted());
        EXPECT_FALSE(PathExists(links + L"\\Late.lnk"));
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        for (const Posted& p : g_Posted) EXPECT_NE(p.message, UINT(WM_FILESCOMMITTED));

        if (c.answer == IDYES) g_CancelCopy = 1;
        ResumeInstall();
        DWORD exitCode = 99;
        ASSERT_TRUE(RunInstallThreadToItsEnd(&exitCode));
        EXPECT_EQ(exitCode, 0u);
        bool done = false, committed = false;
        for (const Posted& p : g_Posted) done = done || p.message == WM_INSTALLDONE;
        for (const Posted& p : g_Posted) committed = committed || p.message == WM_FILESCOMMITTED;
        EXPECT_EQ(committed, c.answer == IDNO);
        if (c.answer == IDYES) {
            EXPECT_FALSE(done);
            EXPECT_FALSE(IsInstallCommitted());
            EXPECT_FALSE(PathExists(links + L"\\Late.lnk"));
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));
            RemoveInstalledFiles();
            EXPECT_EQ(ListTree(install_), before);
        } else {
            EXPECT_TRUE(done);
            EXPECT_TRUE(IsInstallCommitted());
            EXPECT_TRUE(PathExists(links + L"\\Late.lnk"));
            EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));
            // Committed: a later Close gets no question to answer.
            EXPECT_FALSE(PauseInstall());
        }
        DeleteFileW((links + L"\\Late.lnk").c_str());
    }
}

// The user's file that an archive entry replaces comes back when the quit
// arrives inside that entry's data, through the thread's own cancel.
TEST_F(InstallThreadTest, ACancelInsideAnArchiveEntryRestoresTheFileItReplaced) {
    const std::wstring rar = FixturesFolder() + L"\\rar\\vol.part1.rar";
    ASSERT_TRUE(PathExists(rar)) << "run through run-with-fixtures.sh --rar";
    CreateDirectoryW(install_.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(install_ + L"\\big.bin", "the user's big.bin"));
    const std::map<std::string, std::string> before = ListTree(install_);
    Use("<Files><Archive" + Attr("Source", rar) + "/></Files>");
    g_CancelOnFirstReport = true;
    DWORD exitCode = 99;
    ASSERT_TRUE(RunInstallThread(page_, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    ASSERT_FALSE(g_Posted.empty()) << "the entry's data was reported";
    for (const Posted& p : g_Posted) EXPECT_NE(p.message, UINT(WM_INSTALLDONE));
    EXPECT_EQ(g_WriteHandle, INVALID_HANDLE_VALUE);
    RemoveInstalledFiles();
    EXPECT_EQ(ListTree(install_), before);
}

}  // namespace

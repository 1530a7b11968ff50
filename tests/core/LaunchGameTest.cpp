// The game launch with the real script value and a stand-in game: on XP the
// process starts in the installation folder by its full path; on 10 the
// Task Scheduler procedure removes an earlier task and, since Wine lacks the
// registration trigger, returns at once without starting anything.
#include <gtest/gtest.h>

#include <windows.h>
#include <taskschd.h>

#include <string>

#include "ChildProcess.h"
#include "config/Archives.h"
#include "config/InstallPath.h"
#include "core/LaunchGame.h"
#include "services/WindowsVersion.h"
#include "services/Win32Handles.h"

namespace {

const CLSID kClsidTaskScheduler = {
    0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
const wchar_t kTaskName[] = L"Core Test Game";  // Install/DesktopShortcutName

class LaunchGame_ : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Mounted once for the suite, before a test calls LaunchGame, which works with values from
        // the script.
        ASSERT_TRUE(MountArchives(GetModuleHandleW(nullptr)));
        CoInitialize(nullptr);
        // COM security is set for the whole process and can be set just once, so it belongs to the
        // suite and not to each test. CoInitialize has to come first, and the Task Scheduler calls
        // below depend on both.
        CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    }

    // A folder holding the stand-in as "core game.exe" (the script's name).
    std::wstring MakeGameFolder(const std::wstring& name) {
        std::wstring folder = L"C:\\" + name;
        CreateDirectoryW(folder.c_str(), nullptr);
        std::wstring game = folder + L"\\core game.exe";
        EXPECT_TRUE(
            CopyFileW((TestProgramFolder() + L"core_note_game.exe").c_str(), game.c_str(), FALSE));
        // A note left by an earlier run in the same folder would otherwise be taken for a fresh
        // start of the game.
        DeleteFileW((folder + L"\\started.txt").c_str());
        return folder;
    }

    // The three lines the stand-in wrote, or empty after the timeout.
    static std::wstring WaitForNote(const std::wstring& folder, DWORD timeoutMs) {
        // Tries to open the note every 100 ms until the timeout has passed. The share mode of 0
        // makes the open fail while the writer still has the file open, and a file that is still
        // empty counts as not yet written, so a half-written note is not returned.
        const std::wstring note = folder + L"\\started.txt";
        for (DWORD waited = 0; waited <= timeoutMs; waited += 100) {
            HANDLE f =
                CreateFileW(note.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (f != INVALID_HANDLE_VALUE) {
                wchar_t buffer[2048] = {};
                DWORD got = 0;
                // Reading one character less than the zeroed buffer holds keeps the text
                // terminated.
                ReadFile(f, buffer, sizeof(buffer) - sizeof(wchar_t), &got, nullptr);
                CloseHandle(f);
                if (got) return buffer;
            }
            Sleep(100);
        }
        return L"";
    }

    static void SetInstallPath(const std::wstring& folder) {
        wcsncpy(g_InstallPath, folder.c_str(), kInstallPathChars - 1);
        // wcsncpy writes no terminator when the source fills the whole count, so the last
        // character is set by hand.
        g_InstallPath[kInstallPathChars - 1] = 0;
    }
};

TEST_F(LaunchGame_, AGamePathOverTheLimitIsNotStarted) {
    // The folder has kGamePathChars - 14 characters, 3 of them for the drive and root. The
    // backslash and "core game.exe" add 14, so the path fills kGamePathChars exactly and leaves no
    // room for the terminator.
    std::wstring folder = L"C:\\" + std::wstring(kGamePathChars - 3 - 13 - 1, L'x');  // one over
    SetInstallPath(folder);
    WCHAR path[kGamePathChars];
    EXPECT_FALSE(BuildGamePath(path));
    // A refused path leaves an empty string in the buffer, not a shortened path.
    EXPECT_STREQ(path, L"");
    EXPECT_EQ(LaunchGame(), LaunchResult::kPathTooLong);
    // One character less fits exactly: the path and its terminator.
    SetInstallPath(folder.substr(0, folder.size() - 1));
    ASSERT_TRUE(BuildGamePath(path));
    EXPECT_EQ(wcslen(path), static_cast<size_t>(kGamePathChars - 1));
}

TEST_F(LaunchGame_, XpStartsTheGameInTheInstallFolderByItsFullPath) {
    if (IsVistaOrLater()) GTEST_SKIP() << "the Task Scheduler path runs on this version";
    const std::wstring stem = L"orvanecore" + std::to_wstring(GetCurrentProcessId());
    for (const std::wstring& name : {stem, stem + L" with spaces"}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const std::wstring folder = MakeGameFolder(name);
        // A planted program where an unquoted path with spaces would stop.
        const std::wstring decoy = L"C:\\" + stem + L".exe";
        // Without quotes, CreateProcessW would try the part of the command line before the first
        // blank, here the stem with .exe added, and so start this copy instead of the game in the
        // folder with spaces.
        CopyFileW((TestProgramFolder() + L"core_note_game.exe").c_str(), decoy.c_str(), FALSE);
        SetInstallPath(folder);
        EXPECT_EQ(LaunchGame(), LaunchResult::kStarted);
        const std::wstring note = WaitForNote(folder, 10000);
        ASSERT_FALSE(note.empty());
        const std::wstring game = folder + L"\\core game.exe";
        // The note must hold the folder, the game's full path and the same path in quotes, one per
        // line. The quotes are what keeps a path with spaces whole.
        EXPECT_EQ(note, folder + L"\n" + game + L"\n\"" + game + L"\"\n");
        DeleteFileW(decoy.c_str());
    }
}

TEST_F(LaunchGame_, VistaAndLaterReplaceAnEarlierTaskAndReturnAtOnceUnderWine) {
    if (!IsVistaOrLater()) GTEST_SKIP() << "CreateProcessW runs on this version";
    // An earlier run's task of the same name, with a trigger Wine knows.
    {
        // These objects live in a block of their own, so that the test's first connection to the
        // service has ended before LaunchGame makes its own.
        win::ComPtr<ITaskService> service;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(kClsidTaskScheduler, nullptr,
                                                  CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                                                  service.ReceiveVoid()));
        VARIANT none;
        VariantInit(&none);
        // Empty variants connect to the local computer as the current user.
        ASSERT_HRESULT_SUCCEEDED(service->Connect(none, none, none, none));
        win::ComPtr<ITaskFolder> root;
        BSTR rootName = SysAllocString(L"\\");
        ASSERT_HRESULT_SUCCEEDED(service->GetFolder(rootName, root.Receive()));
        SysFreeString(rootName);
        win::ComPtr<ITaskDefinition> definition;
        ASSERT_HRESULT_SUCCEEDED(service->NewTask(0, definition.Receive()));
        win::ComPtr<IActionCollection> actions;
        ASSERT_HRESULT_SUCCEEDED(definition->get_Actions(actions.Receive()));
        win::ComPtr<IAction> action;
        ASSERT_HRESULT_SUCCEEDED(actions->Create(TASK_ACTION_EXEC, action.Receive()));
        win::ComPtr<IExecAction> exec;
        ASSERT_HRESULT_SUCCEEDED(action->QueryInterface(__uuidof(IExecAction), exec.ReceiveVoid()));
        // The interface takes BSTRs, which carry their length in front of the text, so a plain
        // wide string will not do. The program named here just gives the definition an action to
        // register.
        BSTR notepad = SysAllocString(L"C:\\windows\\notepad.exe");
        exec->put_Path(notepad);
        SysFreeString(notepad);
        BSTR name = SysAllocString(kTaskName);
        win::ComPtr<IRegisteredTask> task;
        VARIANT empty;
        VariantInit(&empty);
        // Create-or-update lets the test run again when a task of this name is still there from a
        // run that broke off.
        ASSERT_HRESULT_SUCCEEDED(root->RegisterTaskDefinition(
            name, definition.Get(), TASK_CREATE_OR_UPDATE, empty, empty,
            TASK_LOGON_INTERACTIVE_TOKEN, empty, task.Receive()));
        win::ComPtr<IRegisteredTask> found;
        // Proves that the task exists before the launch; otherwise its absence at the end would
        // say nothing about LaunchGame having removed it.
        ASSERT_HRESULT_SUCCEEDED(root->GetTask(name, found.Receive()));
        SysFreeString(name);
    }

    const std::wstring folder =
        MakeGameFolder(L"orvanecore task " + std::to_wstring(GetCurrentProcessId()));
    SetInstallPath(folder);
    const DWORD start = GetTickCount();
    EXPECT_EQ(LaunchGame(), LaunchResult::kFailed);  // TASK_TRIGGER_REGISTRATION: E_NOTIMPL
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    EXPECT_LT(GetTickCount() - start, 3000u);        // no wait for a task that was never made
    EXPECT_TRUE(WaitForNote(folder, 1000).empty());

    // Asks the service again over a new connection. The old task must be gone although the launch
    // reported kFailed, which shows that the removal does not depend on the new registration
    // succeeding.
    win::ComPtr<ITaskService> service;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                              __uuidof(ITaskService), service.ReceiveVoid()));
    VARIANT none;
    VariantInit(&none);
    ASSERT_HRESULT_SUCCEEDED(service->Connect(none, none, none, none));
    win::ComPtr<ITaskFolder> root;
    BSTR rootName = SysAllocString(L"\\");
    ASSERT_HRESULT_SUCCEEDED(service->GetFolder(rootName, root.Receive()));
    SysFreeString(rootName);
    BSTR name = SysAllocString(kTaskName);
    win::ComPtr<IRegisteredTask> found;
    EXPECT_FALSE(SUCCEEDED(root->GetTask(name, found.Receive())));
    SysFreeString(name);
}

}  // namespace

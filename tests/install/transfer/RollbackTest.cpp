// The roll-back of a cancelled copy as the copy page makes it: once only,
// with retries for a file something else briefly holds, and a word to the
// user when an original still cannot be put back.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "MessageBoxWatcher.h"
#include "PlanTestSupport.h"
#include "TransferTestSupport.h"
#include "config/Archives.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/InstallThread.h"
#include "install/Rollback.h"
#include "vornXML/XMLTree.h"
#include "wizardbase/WizardFramework.h"

namespace {

// Holds a file open without sharing for a while, as a virus scanner does.
struct Holder {
    std::wstring path;
    DWORD ms;
    HANDLE opened;  // signalled once the file is held
};

DWORD WINAPI HoldFile(LPVOID param) {
    Holder* h = static_cast<Holder*>(param);
    HANDLE file = CreateFileW(h->path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetEvent(h->opened);
    if (file == INVALID_HANDLE_VALUE) return 1;
    Sleep(h->ms);
    CloseHandle(file);
    return 0;
}

class RollbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        root_ = MakeScratchFolder(L"rollback");
        install_ = root_ + L"\\Game";
        wcscpy(g_InstallPath, install_.c_str());
        g_WizardWnd = nullptr;
        g_CurrentDisk = 1;
        g_BytesDone = 0;
        ClearRollbackList();
        ASSERT_TRUE(CreateDirectoryW(install_.c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(install_ + L"\\hello.txt", "the user's own"));
        vorn::XMLTreeNode* root = UseScript(
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
            "<Install NumDisks=\"1\"><Files><File Source=\"hello.txt\"/>"
            "<File Source=\"shared.txt\"/></Files></Install></OrvaneSetup>");
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(LoadInstallTypes(root));
        ASSERT_TRUE(InstallFiles(root->FindChild("Install")->GetChild(0), g_FileSysFs, nullptr));
        ASSERT_EQ(ReadFileBytes(install_ + L"\\hello.txt"), "hello from the payload\n");
    }
    void TearDown() override {
        ClearRollbackList();
        RemoveTree(root_);
    }
    std::wstring root_, install_;
};

// The page's WM_CLOSE and WM_DESTROY can both reach the roll-back: the
// second must not take the restored original for this run's file.
TEST_F(RollbackTest, ASecondRollBackLeavesTheRestoredOriginals) {
    RemoveInstalledFiles();
    EXPECT_EQ(ReadFileBytes(install_ + L"\\hello.txt"), "the user's own");
    EXPECT_EQ(GetRollbackTargetCount(), 0u);
    EXPECT_TRUE(IsRollbackCommitted()) << "marked done";
    // The user's file of a recorded name is there again before the second.
    ASSERT_TRUE(WriteFileBytes(install_ + L"\\shared.txt", "also the user's"));
    RemoveInstalledFiles();
    EXPECT_EQ(ReadFileBytes(install_ + L"\\hello.txt"), "the user's own");
    EXPECT_EQ(ReadFileBytes(install_ + L"\\shared.txt"), "also the user's");
}

struct HoldCase {
    const char* what;
    bool holdBackup;  // the backup is held, else the installed file
    DWORD holdMs;
    bool restored;  // the original is back at the end
};

// A file held for a moment is restored by the retries; one held throughout
// is named in a box, with where its original is kept.
TEST_F(RollbackTest, AHeldFileIsRetriedAndAFailedRestoreIsNamed) {
    const HoldCase cases[] = {
        {"the backup held for a moment", true, 150, true},
        {"the installed file held throughout", false, 4000, false},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != &cases[0]) SetUp();
        const std::wstring target = install_ + L"\\hello.txt";
        ASSERT_NE(GetRollbackBackup(0), nullptr);
        const std::wstring backup = GetRollbackBackup(0);
        MessageBoxWatcher watcher(GetCurrentProcessId());
        watcher.SetFallback(IDOK);
        Holder holder{c.holdBackup ? backup : target, c.holdMs,
                      CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        HANDLE thread = CreateThread(nullptr, 0, HoldFile, &holder, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(holder.opened, 5000);

        RemoveInstalledFiles();
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        CloseHandle(holder.opened);
        std::vector<SeenBox> boxes = watcher.Seen();
        if (c.restored) {
            EXPECT_EQ(ReadFileBytes(target), "the user's own");
            EXPECT_FALSE(PathExists(backup));
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(ReadFileBytes(backup), "the user's own") << "kept, not lost";
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, L"Error!");
            EXPECT_NE(boxes[0].text.find(backup), std::wstring::npos) << Narrow(boxes[0].text);
        }
        EXPECT_FALSE(PathExists(install_ + L"\\shared.txt"));
        TearDown();
    }
}

}  // namespace

// The elevated setup in a game folder that someone else can write to: links
// planted in it, before the run or swapped in while the originals lie in
// the backup folder, must not make the roll-back, the commit or the removal
// move or delete anything outside the game folder. Under Wine a symbolic
// link (made on the Unix side) stands in for a junction; both are reparse
// points to the setup. The moment after the originals are moved is held by
// the test itself: the Files pass has returned, nothing is committed yet.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "HostSide.h"
#include "PlanTestSupport.h"
#include "TransferTestSupport.h"
#include "config/Archives.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/Removal.h"
#include "install/Rollback.h"
#include "services/FolderTree.h"
#include "vornXML/XMLTree.h"

namespace {

class LinkRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        root_ = MakeScratchFolder(L"linkrace");
        install_ = root_ + L"\\Game";
        outside_ = root_ + L"\\Outside";
        wcscpy(g_InstallPath, install_.c_str());
        g_CurrentDisk = 1;
        g_BytesDone = 0;
        ClearRollbackList();
        ASSERT_TRUE(CreateDirectoryW(install_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(outside_.c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(install_ + L"\\hello.txt", "the user's own"));
        // What a link would lead to: a folder outside with a file of the
        // same name.
        ASSERT_TRUE(WriteFileBytes(outside_ + L"\\hello.txt", "someone else's"));
        script_ = UseScript(
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
            "<Install NumDisks=\"1\"><Files><File Source=\"hello.txt\"/>"
            "<File Source=\"shared.txt\"/></Files></Install></OrvaneSetup>");
        ASSERT_NE(script_, nullptr);
        ASSERT_TRUE(LoadInstallTypes(script_));
    }
    void TearDown() override {
        ClearRollbackList();
        // rm does not follow the links; a Win32 walk would.
        RunUnixCommand("rm -rf " + ShellQuote(UnixPath(root_)), 20000);
    }

    bool Link(const std::wstring& at, const std::wstring& to) {
        return RunUnixCommand(
            "ln -s " + ShellQuote(UnixPath(to)) + " " + ShellQuote(UnixPath(at)), 20000);
    }
    bool RunFilesPass() {
        return InstallFiles(script_->FindChild("Install")->GetChild(0), g_FileSysFs, nullptr);
    }
    void ExpectOutsideUntouched() {
        EXPECT_EQ(ListTree(outside_), (std::map<std::string, std::string>{
                                          {"hello.txt", "someone else's"}}));
    }

    std::wstring root_, install_, outside_;
    vorn::XMLTreeNode* script_ = nullptr;
};

// A link waiting at the names the backup folder could take: the run makes
// a folder of its own instead, and both the roll-back and the commit leave
// the link's target alone.
TEST_F(LinkRaceTest, ALinkPlantedAsTheBackupFolderIsNeverUsed) {
    // Without a journal and with one (the setup's own run: the backup
    // folder is then named in the journal before it is made).
    for (int c = 0; c < 4; ++c) {
        const bool rollBack = c % 2 == 0, journal = c >= 2;
        SCOPED_TRACE(std::string(rollBack ? "rolled back" : "committed") +
                     (journal ? ", with a journal" : ""));
        ClearRollbackList();
        if (journal) SetRollbackHome(install_.c_str());
        ASSERT_TRUE(WriteFileBytes(install_ + L"\\hello.txt", "the user's own"));
        DeleteFileW((install_ + L"\\shared.txt").c_str());
        const std::wstring planted =
            install_ + L"\\.orvbak-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(Link(planted, outside_));
        ASSERT_TRUE(Link(install_ + L"\\.orvbak", outside_));

        ASSERT_TRUE(RunFilesPass());
        ASSERT_NE(GetRollbackBackup(0), nullptr);
        const std::wstring backup = GetRollbackBackup(0);
        EXPECT_EQ(backup.rfind(planted + L"\\", 0), std::wstring::npos) << Narrow(backup);
        EXPECT_EQ(ReadFileBytes(backup), "the user's own");
        ExpectOutsideUntouched();

        if (rollBack) {
            RollBackInstalledFiles();
            EXPECT_EQ(ReadFileBytes(install_ + L"\\hello.txt"), "the user's own");
        } else {
            CommitRollback();
            EXPECT_EQ(ReadFileBytes(install_ + L"\\hello.txt"), "hello from the payload\n");
        }
        EXPECT_FALSE(PathExists(backup)) << "this run's backup is gone";
        ExpectOutsideUntouched();
        RunUnixCommand("rm -f " + ShellQuote(UnixPath(planted)) + " " +
                           ShellQuote(UnixPath(install_ + L"\\.orvbak")),
                       20000);
    }
}

// The backup folder swapped for a link once the original lies in it. From
// Windows the held folder cannot even be renamed; renamed on the Unix side
// all the same, neither the roll-back nor the commit moves or deletes
// anything through the link: the original stays in the renamed folder.
TEST_F(LinkRaceTest, ALinkSwappedInForTheBackupFolderRedirectsNothing) {
    // Without a journal and with one (the setup's own run: the backup
    // folder is then named in the journal before it is made).
    for (int c = 0; c < 4; ++c) {
        const bool rollBack = c % 2 == 0, journal = c >= 2;
        SCOPED_TRACE(std::string(rollBack ? "rolled back" : "committed") +
                     (journal ? ", with a journal" : ""));
        ClearRollbackList();
        if (journal) SetRollbackHome(install_.c_str());
        ASSERT_TRUE(WriteFileBytes(install_ + L"\\hello.txt", "the user's own"));
        DeleteFileW((install_ + L"\\shared.txt").c_str());

        ASSERT_TRUE(RunFilesPass());
        ASSERT_NE(GetRollbackBackup(0), nullptr);
        const std::wstring backup = GetRollbackBackup(0);
        const std::wstring folder = backup.substr(0, backup.rfind(L'\\'));
        const std::wstring moved = install_ + (rollBack ? L"\\moved-a" : L"\\moved-b");
        EXPECT_FALSE(MoveFileW(folder.c_str(), moved.c_str())) << "the backup folder is held";
        ASSERT_TRUE(RunUnixCommand("mv " + ShellQuote(UnixPath(folder)) + " " +
                                       ShellQuote(UnixPath(moved)),
                                   20000));
        ASSERT_TRUE(Link(folder, outside_));
        ASSERT_EQ(ReadFileBytes(backup), "someone else's") << "the name now leads outside";

        if (rollBack) {
            // As the roll-back of a quit runs it: the original is not put
            // back through the link (the copy page then says that some
            // files could not be restored), and stays where it lies.
            DeleteRollbackTargets();
            EXPECT_EQ(RestoreRollbackBackups(), 1u);
            FinishRollback();
            EXPECT_FALSE(PathExists(install_ + L"\\shared.txt"));
        } else {
            CommitRollback();
            EXPECT_EQ(ReadFileBytes(install_ + L"\\hello.txt"), "hello from the payload\n");
        }
        EXPECT_EQ(ReadFileBytes(moved + L"\\hello.txt"), "the user's own") << "nothing is lost";
        EXPECT_NE(ReadFileBytes(install_ + L"\\hello.txt"), "someone else's");
        ExpectOutsideUntouched();
        RunUnixCommand("rm -rf " + ShellQuote(UnixPath(folder)) + " " + ShellQuote(UnixPath(moved)),
                       20000);
    }
}

// A target's folder that is a link stops the install before anything
// moves, and the removal deletes nothing through such a folder. (Links at a
// file's name need a privilege on Windows, and Wine shows them as plain
// files, so they are not tried here.)
TEST_F(LinkRaceTest, AFolderThatIsALinkIsRefusedAndNeverDeletedThrough) {
    const std::wstring data = install_ + L"\\data";
    ASSERT_TRUE(Link(data, outside_));
    SetLastError(0);
    EXPECT_FALSE(AddRollbackTarget((data + L"\\hello.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_REPARSE_TAG_MISMATCH));
    EXPECT_EQ(GetRollbackTargetCount(), 0u);
    ExpectOutsideUntouched();

    EXPECT_FALSE(DeleteFileWithRetries(data.c_str(), L"hello.txt"));
    ExpectOutsideUntouched();

    // The whole setup: the Files pass stops at that target with its box,
    // before anything was moved or written there.
    ChildRun run = RunTransferChild(
        "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
        "<Install NumDisks=\"1\"><Files><File Source=\"hello.txt\" Target=\"data\\hello.txt\"/>"
        "</Files></Install></OrvaneSetup>",
        install_, root_);
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Error!");
    EXPECT_EQ(run.boxes[0].text, L"Cannot write " + data + L"\\hello.txt\n\nPut back.");
    ExpectOutsideUntouched();
}

}  // namespace

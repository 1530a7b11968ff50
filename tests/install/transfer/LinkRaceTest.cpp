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
#include <vector>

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
    // before anything was moved or written there, and makes no folder
    // through the link either (the box names the target's folder).
    for (const wchar_t* folder : {L"data", L"data\\sub\\deeper"}) {
        SCOPED_TRACE(Narrow(folder));
        ChildRun run = RunTransferChild(
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/>"
            "</InstallTypes><Install NumDisks=\"1\"><Files><File Source=\"hello.txt\" Target=\"" +
                Narrow(folder) + "\\hello.txt\"/></Files></Install></OrvaneSetup>",
            install_, root_);
        ASSERT_TRUE(run.ended);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"Error!");
        EXPECT_EQ(run.boxes[0].text,
                  L"Linked folder " + install_ + L"\\" + folder + L"\n\nPut back.");
        ExpectOutsideUntouched();
    }
}

// What the position report does once, at the first report of the copy:
// the copy then stands after its first chunk, with the target open.
std::string g_SwapCommand;
bool g_Swapped = false;

void SwapAtFirstReport(double) {
    // Only inside the big file: the small ones before it report too.
    if (g_Swapped || g_SwapCommand.empty() || g_CurrentFileSize < 1048576) return;
    g_Swapped = RunUnixCommand(g_SwapCommand, 20000);
}

struct SwapCase {
    const char* what;
    std::string files;     // the Files section; "BIG" is the 2 MiB source
    bool archive;          // then an archive of data\big.bin and data\shared.txt
    const wchar_t* bigAt;  // where the big file's data goes, below the game folder
};

// The target folder swapped for a link while the copy writes: made certain
// by the copy's own position report, which renames the folder on the Unix
// side and puts a link to the outside folder at its name after the first
// MiB. The data already open goes on into the held (renamed) folder, the
// next write into the folder (this file's end, or a later file) stops the
// install with the linked-folder box, and neither the copy nor the
// roll-back changes anything outside.
TEST_F(LinkRaceTest, AFolderSwappedForALinkDuringTheCopyChangesNothingOutside) {
    const std::wstring source = root_ + L"\\big.bin";
    const std::string big = MakeBytes(2 * 1048576 + 10, 7);
    ASSERT_TRUE(WriteFileBytes(source, big));
    const std::wstring archive = root_ + L"\\payload.rar";
    {
        // The archive's entries lie in data\, the big one first.
        const std::string work = UnixPath(root_ + L"\\rar");
        ASSERT_TRUE(RunUnixCommand(
            "mkdir -p " + ShellQuote(work + "/data") + " && cp " + ShellQuote(UnixPath(source)) +
                " " + ShellQuote(work + "/data/big.bin") + " && printf shared > " +
                ShellQuote(work + "/data/shared.txt") + " && cd " + ShellQuote(work) +
                " && rar a -idq -m0 " + ShellQuote(UnixPath(archive)) +
                " data/big.bin data/shared.txt",
            20000));
    }
    const std::string bigSource = Narrow(source);
    const std::vector<SwapCase> cases = {
        {"the file being written",
         "<File Source=\"hello.txt\" Target=\"data\\hello.txt\"/>"
         "<File Source=\"BIG\" Target=\"data\\big.bin\"/>",
         false, L"data-moved\\big.bin"},
        {"a later file of the folder",
         "<File Source=\"hello.txt\" Target=\"data\\hello.txt\"/>"
         "<File Source=\"BIG\" Target=\"big.bin\"/>"
         "<File Source=\"shared.txt\" Target=\"data\\shared.txt\"/>",
         false, L"big.bin"},
        {"an archive's entry", "<File Source=\"hello.txt\" Target=\"data\\hello.txt\"/>", true,
         L"data-moved\\big.bin"},
    };
    const std::wstring data = install_ + L"\\data";
    const std::wstring moved = install_ + L"\\data-moved";
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunUnixCommand("rm -rf " + ShellQuote(UnixPath(install_)), 20000);
        ASSERT_TRUE(CreateDirectoryW(install_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(data.c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(data + L"\\hello.txt", "the user's own"));
        for (const wchar_t* name : {L"big.bin", L"shared.txt"})
            ASSERT_TRUE(WriteFileBytes(outside_ + L"\\" + name, "someone else's"));
        const auto outsideBefore = ListTree(outside_);
        ClearRollbackList();
        g_BytesDone = 0;
        g_TransferFailed = false;
        g_TransferFailure[0] = 0;

        std::string files = c.files;
        for (size_t at; (at = files.find("BIG")) != std::string::npos;)
            files.replace(at, 3, bigSource);
        if (c.archive) files += "<Archive Source=\"" + Narrow(archive) + "\"/>";
        vorn::XMLTreeNode* script = UseScript(
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/>"
            "</InstallTypes><Install NumDisks=\"1\"><Files>" +
            files + "</Files></Install></OrvaneSetup>");
        ASSERT_NE(script, nullptr);
        ASSERT_TRUE(LoadInstallTypes(script));
        g_SwapCommand = "mv " + ShellQuote(UnixPath(data)) + " " + ShellQuote(UnixPath(moved)) +
                        " && ln -s " + ShellQuote(UnixPath(outside_)) + " " +
                        ShellQuote(UnixPath(data));
        g_Swapped = false;
        g_PositionReport = SwapAtFirstReport;
        const bool done =
            InstallFiles(script->FindChild("Install")->GetChild(0), g_FileSysFs, nullptr);
        g_PositionReport = nullptr;
        ASSERT_TRUE(g_Swapped) << "the swap ran at the copy's first report";

        EXPECT_FALSE(done);
        EXPECT_TRUE(g_TransferFailed);
        // The archive's folders are spelt in lower case.
        EXPECT_EQ(CompareStringOrdinal(g_TransferFailure, -1, (L"Linked folder " + data).c_str(),
                                       -1, TRUE),
                  CSTR_EQUAL)
            << Narrow(g_TransferFailure);
        EXPECT_EQ(ListTree(outside_), outsideBefore);
        EXPECT_TRUE(ReadFileBytes(install_ + L"\\" + c.bigAt) == big) << "the open file went on";

        RollBackInstalledFiles();
        EXPECT_EQ(ListTree(outside_), outsideBefore);
        EXPECT_FALSE(PathExists(install_ + L"\\big.bin")) << "rolled back where it can be";
        // The user's original is not lost: it stays in the renamed folder.
        const auto kept = ListTree(moved);
        bool original = false;
        for (const auto& file : kept) original |= file.second == "the user's own";
        EXPECT_TRUE(original);
        RunUnixCommand("rm -f " + ShellQuote(UnixPath(data)), 20000);
    }
    g_SwapCommand.clear();
}

}  // namespace

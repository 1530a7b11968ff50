// Copies of File entries from the payload and from disc, their targets,
// their progress, the backups of what they replace, and the fatal ends of
// the pass (in a child process). Runs under run-with-fixtures.sh, which
// gives a drive of 8 MiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "TransferTestSupport.h"
#include "config/Archives.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/InstallThread.h"
#include "install/Rollback.h"
#include "install/TransferInternal.h"
#include "vornSys/Allocator.h"
#include "vornXML/XMLTree.h"

namespace {

std::vector<double> g_Reports;
void RecordPosition(double fraction) {
    g_Reports.push_back(fraction);
}
// The same as a progress callback, which lets the transfer go on.
bool Record(double fraction) {
    RecordPosition(fraction);
    return true;
}

class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        root_ = MakeScratchFolder(L"transfer");
        install_ = root_ + L"\\Game";
        disc_ = root_ + L"\\disc";
        CreateDirectoryW(disc_.c_str(), nullptr);
        wcscpy(g_InstallPath, install_.c_str());
        g_CurrentDisk = 1;
        g_BytesDone = 0;
        ClearRollbackList();
        g_Reports.clear();
        g_PositionReport = RecordPosition;
        saved_ = CurrentDirectory();
        SetCurrentDirectoryW(disc_.c_str());
    }
    void TearDown() override {
        SetCurrentDirectoryW(saved_.c_str());
        g_PositionReport = nullptr;
        ClearRollbackList();
        RemoveTree(root_);
    }
    // Loads the script, sizes its one type, and runs every Files section
    // directly under Install.
    void Run(const std::string& files) {
        std::string script =
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
            "<Install NumDisks=\"2\"><Files>" +
            files + "</Files></Install></OrvaneSetup>";
        vorn::XMLTreeNode* root = UseScript(script);
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(LoadInstallTypes(root));
        const vorn::XMLTreeNode* install = root->FindChild("Install");
        for (uint32_t i = 0; i < install->GetChildCount(); ++i)
            ASSERT_TRUE(InstallFiles(install->GetChild(i), g_FileSysFs, Record));
    }
    std::wstring root_, install_, disc_, saved_;
};

TEST_F(FileTransferTest, PayloadWinsOverADiscFileOfTheSameName) {
    ASSERT_TRUE(WriteFileBytes(disc_ + L"\\shared.txt", "disc copy\n"));
    ASSERT_TRUE(WriteFileBytes(disc_ + L"\\only-on-disc.txt", "from disc\n"));
    Run(R"(<File Source="shared.txt"/><File Source="only-on-disc.txt"/>)");
    EXPECT_EQ(ReadFileBytes(install_ + L"\\shared.txt"), "packed copy of shared.txt\n");
    EXPECT_EQ(ReadFileBytes(install_ + L"\\only-on-disc.txt"), "from disc\n");
    ASSERT_FALSE(g_Reports.empty());
    EXPECT_DOUBLE_EQ(g_Reports.back(), 1.0);
    EXPECT_EQ(g_BytesDone, 26u + 10u);
}

struct TargetCase {
    const char* what;
    std::string attributes;  // of the File element
    std::wstring expected;   // relative to the scratch root
};

TEST_F(FileTransferTest, TargetAndTargetPathCombinations) {
    CreateDirectoryW((disc_ + L"\\sub").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(disc_ + L"\\sub\\name.txt", "in a folder\n"));
    const std::string p = Narrow(root_ + L"\\P");
    const std::vector<TargetCase> cases = {
        {"neither: the source name in the install folder", R"(Source="hello.txt")",
         L"Game\\hello.txt"},
        {"a source with a folder part", R"(Source="sub\name.txt")", L"Game\\sub\\name.txt"},
        {"a relative Target with a full TargetPath",
         R"(Source="hello.txt" Target="data\x.txt" TargetPath=")" + p + "\"", L"P\\data\\x.txt"},
        {"a relative Target alone", R"(Source="hello.txt" Target="data\x.txt")",
         L"Game\\data\\x.txt"},
        {"a full Target ignores TargetPath",
         "Source=\"hello.txt\" Target=\"" + p + "\\full\\y.txt\" TargetPath=\"C:\\nowhere\"",
         L"P\\full\\y.txt"},
        {"a TargetPath alone", "Source=\"hello.txt\" TargetPath=\"" + p + "\\tp\"",
         L"P\\tp\\hello.txt"},
        {"a relative TargetPath lands in the install folder",
         R"(Source="hello.txt" TargetPath="rel")", L"Game\\rel\\hello.txt"},
        {"variables in Target are expanded",
         R"(Source="hello.txt" Target="%var:install_path%\z.txt")", L"Game\\z.txt"},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        Run("<File " + c.attributes + "/>");
        std::string expected = c.attributes.find("name.txt") != std::string::npos
                                   ? "in a folder\n"
                                   : "hello from the payload\n";
        EXPECT_EQ(ReadFileBytes(root_ + L"\\" + c.expected), expected);
        EXPECT_TRUE(IsRollbackTarget((root_ + L"\\" + c.expected).c_str()));
    }
}

TEST_F(FileTransferTest, SkippedSourceLeavesNoTargetAndNoProgress) {
    Run(R"(<File Source="hello.txt"/><File Source="absent.bin" SkipIfNotFound="TRUE"/>)"
        R"(<File Source="absent.bin" SkipIfNotFound="true" Disk="2"/>)");
    EXPECT_FALSE(PathExists(install_ + L"\\absent.bin"));
    ASSERT_GE(g_Reports.size(), 2u);
    // Every report after the first file's end stays where that one ended.
    auto firstEnd = std::find(g_Reports.begin(), g_Reports.end(), 1.0);
    ASSERT_NE(firstEnd, g_Reports.end());
    for (auto it = firstEnd; it != g_Reports.end(); ++it) EXPECT_DOUBLE_EQ(*it, 1.0);
    EXPECT_EQ(g_CurrentDisk, 2) << "the skipped entry selected its disc";
    EXPECT_EQ(GetRollbackTargetCount(), 1u);
}

TEST_F(FileTransferTest, LargeDiscFileIsCopiedInChunksWithRisingProgress) {
    const std::string bytes = MakeBytes(2 * 1048576 + 512 * 1024, 3);
    ASSERT_TRUE(WriteFileBytes(disc_ + L"\\big.bin", bytes));
    Run(R"(<File Source="big.bin"/>)");
    EXPECT_EQ(ReadFileBytes(install_ + L"\\big.bin"), bytes);
    // Three chunks, then the end of the file.
    ASSERT_EQ(g_Reports.size(), 4u);
    EXPECT_NEAR(g_Reports[0], 0.4, 1e-9);
    EXPECT_NEAR(g_Reports[1], 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(g_Reports[2], 1.0);
    EXPECT_DOUBLE_EQ(g_Reports[3], 1.0);
    EXPECT_EQ(g_ReadHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(g_WriteHandle, INVALID_HANDLE_VALUE);
}

TEST_F(FileTransferTest, EmptyPlanReportsTheEnd) {
    // Sizes come from the plan, which counts nothing for an empty source.
    ASSERT_TRUE(WriteFileBytes(disc_ + L"\\empty.bin", ""));
    Run(R"(<File Source="empty.bin"/>)");
    EXPECT_EQ(ReadFileBytes(install_ + L"\\empty.bin"), "");
    ASSERT_FALSE(g_Reports.empty());
    for (double r : g_Reports) EXPECT_DOUBLE_EQ(r, 1.0);
}

TEST_F(FileTransferTest, ReplacedFilesAreBackedUpAndRestoredByTheRollBack) {
    CreateDirectoryW(install_.c_str(), nullptr);
    const std::string original = MakeBytes(70000, 9);
    const std::wstring kept = install_ + L"\\hello.txt";
    ASSERT_TRUE(WriteFileBytes(kept, original));
    ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
    Run(R"(<File Source="hello.txt"/><File Source="shared.txt"/>)");
    // The read-only file was replaced.
    EXPECT_EQ(ReadFileBytes(kept), "hello from the payload\n");
    ASSERT_EQ(GetRollbackTargetCount(), 2u);
    ASSERT_NE(GetRollbackBackup(0), nullptr);
    EXPECT_EQ(GetRollbackBackup(1), nullptr);

    RollBackInstalledFiles();
    EXPECT_EQ(ReadFileBytes(kept), original);
    EXPECT_TRUE(GetFileAttributesW(kept.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(PathExists(install_ + L"\\shared.txt"));
    EXPECT_FALSE(HasBackupFolder(install_)) << "the empty backup folder goes";
}

TEST_F(FileTransferTest, CompletedPassLeavesNoBackup) {
    CreateDirectoryW(install_.c_str(), nullptr);
    CreateDirectoryW((install_ + L"\\.orvbak").c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(install_ + L"\\hello.txt", "old"));
    // The backup an earlier, failed run left: the only copy of that file.
    ASSERT_TRUE(WriteFileBytes(install_ + L"\\.orvbak\\hello.txt", "an earlier run's"));
    Run(R"(<File Source="hello.txt"/><File Source="hello.txt"/>)");
    EXPECT_EQ(GetRollbackTargetCount(), 1u) << "recorded once";
    ASSERT_NE(GetRollbackBackup(0), nullptr);
    const std::wstring backup = GetRollbackBackup(0);
    EXPECT_EQ(ReadFileBytes(backup), "old");
    // A folder of this run's own: the earlier one is never used.
    EXPECT_EQ(backup.rfind(install_ + L"\\.orvbak\\", 0), std::wstring::npos) << Narrow(backup);
    DeleteRollbackBackups();
    EXPECT_EQ(ReadFileBytes(install_ + L"\\hello.txt"), "hello from the payload\n");
    // Only the backup this run made is gone; a file that had the name first stays.
    EXPECT_EQ(ReadFileBytes(install_ + L"\\.orvbak\\hello.txt"), "an earlier run's");
    EXPECT_FALSE(PathExists(backup));
}

struct SpellingCase {
    const char* what;
    std::string files;    // two File entries naming the same file
    std::wstring target;  // relative to the install folder
};

TEST_F(FileTransferTest, OneFileUnderTwoSpellingsIsRecordedAndBackedUpOnce) {
    const std::string game = Narrow(install_);
    const std::vector<SpellingCase> cases = {
        {"a doubled backslash",
         R"(<File Source="hello.txt" Target="x.dll"/><File Source="shared.txt" Target="x.dll")"
         " TargetPath=\"" +
             game + "\\\"/>",
         L"x.dll"},
        {"a forward slash",
         R"(<File Source="hello.txt" Target="data\y.dll"/>)"
         R"(<File Source="shared.txt" Target="data/y.dll"/>)",
         L"data\\y.dll"},
        {"a dot folder",
         R"(<File Source="hello.txt" Target=".\z.dll"/><File Source="shared.txt" Target="z.dll"/>)",
         L"z.dll"},
        {"another letter case",
         R"(<File Source="hello.txt" Target="W.DLL"/><File Source="shared.txt" Target="w.dll"/>)",
         L"w.dll"},
        {"another letter case outside ASCII",
         "<File Source=\"hello.txt\" Target=\"\xC4RGER.DLL\"/>"
         "<File Source=\"shared.txt\" Target=\"\xE4rger.dll\"/>",
         L"\u00e4rger.dll"},
    };
    for (const SpellingCase& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(install_);
        ClearRollbackList();
        g_BytesDone = 0;
        CreateDirectoryW(install_.c_str(), nullptr);
        CreateDirectoryW((install_ + L"\\data").c_str(), nullptr);
        const std::wstring target = install_ + L"\\" + c.target;
        ASSERT_TRUE(WriteFileBytes(target, "the user's original"));
        const auto before = ListTree(install_);

        Run(c.files);
        EXPECT_EQ(ReadFileBytes(target), "packed copy of shared.txt\n");
        EXPECT_EQ(GetRollbackTargetCount(), 1u);
        // The second spelling must not back up this run's first copy, which
        // the roll-back would then put over the original.
        RollBackInstalledFiles();
        EXPECT_EQ(ListTree(install_), before);
    }
}

struct BackupNameCase {
    const char* what;
    bool backupNameFirst;  // the backup's name is recorded before the target
    bool rollBack;         // else the pass completes
};

// A target that lies where a backup lies, or would lie: the backup must
// stay apart from everything this run writes and deletes.
TEST_F(FileTransferTest, TargetNamedLikeABackupInEitherOrder) {
    CreateDirectoryW(install_.c_str(), nullptr);
    const std::wstring y = install_ + L"\\y";
    // Where the backup of y goes when nothing is in the way.
    ASSERT_TRUE(WriteFileBytes(y, "probe"));
    ASSERT_TRUE(AddRollbackTarget(y.c_str()));
    ASSERT_NE(GetRollbackBackup(0), nullptr);
    const std::wstring b = GetRollbackBackup(0);
    RollBackInstalledFiles();
    ClearRollbackList();
    ASSERT_EQ(ReadFileBytes(y), "probe");
    ASSERT_FALSE(PathExists(b));

    const std::vector<BackupNameCase> cases = {
        {"the target first, rolled back", false, true},
        {"the target first, completed", false, false},
        {"the backup's name first, rolled back", true, true},
        {"the backup's name first, completed", true, false},
    };
    for (const BackupNameCase& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(install_);
        ClearRollbackList();
        CreateDirectoryW(install_.c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(y, "original y"));
        const auto before = ListTree(install_);
        // Both names are recorded before either is written, as the
        // extraction does.
        if (c.backupNameFirst) {
            ASSERT_TRUE(AddRollbackTarget(b.c_str()));
            ASSERT_TRUE(AddRollbackTarget(y.c_str()));
        } else {
            ASSERT_TRUE(AddRollbackTarget(y.c_str()));
            ASSERT_TRUE(AddRollbackTarget(b.c_str()));
        }
        EXPECT_FALSE(PathExists(y)) << "moved aside";
        CreateDirectoryW(b.substr(0, b.rfind(L'\\')).c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(y, "new y"));
        ASSERT_TRUE(WriteFileBytes(b, "new b"));
        if (c.rollBack) {
            RollBackInstalledFiles();
            EXPECT_EQ(ListTree(install_), before);
        } else {
            DeleteRollbackBackups();
            // Both written files stay, and nothing else is left.
            const std::string backupName = Narrow(b.substr(install_.size() + 1));
            std::map<std::string, std::string> expected = {{"y", "new y"}, {backupName, "new b"}};
            size_t slash = backupName.rfind('\\');
            if (slash != std::string::npos) expected[backupName.substr(0, slash + 1)] = "";
            EXPECT_EQ(ListTree(install_), expected);
        }
    }
}

struct RemovalCase {
    const char* what;
    std::string uninstall;  // the Uninstall element's Files
};

// The removal of a cancelled copy: the script's further removals must not
// reach what the copy replaced, neither the restored file nor its backup.
TEST_F(FileTransferTest, RemovalOfACancelledCopyKeepsWhatItReplaced) {
    const std::vector<RemovalCase> cases = {
        {"an uninstall File entry naming the target", R"(<File Source="x.dll"/>)"},
        {"an uninstall pattern matching every file", R"(<Remove Target="*"/>)"},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(install_);
        ClearRollbackList();
        CreateDirectoryW(install_.c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(install_ + L"\\x.dll", "the user's original"));
        const auto before = ListTree(install_);
        vorn::XMLTreeNode* root = UseScript(
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
            "<Install NumDisks=\"1\"><Files><File Source=\"hello.txt\" Target=\"x.dll\"/>"
            "<File Source=\"shared.txt\"/></Files></Install><Uninstall><Files>" +
            c.uninstall + "</Files></Uninstall></OrvaneSetup>");
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(LoadInstallTypes(root));
        ASSERT_TRUE(InstallFiles(root->FindChild("Install")->GetChild(0), g_FileSysFs, Record));
        ASSERT_EQ(ReadFileBytes(install_ + L"\\x.dll"), "hello from the payload\n");

        RemoveInstalledFiles();
        EXPECT_EQ(ListTree(install_), before);
    }
}

struct CancelCopyCase {
    const char* what;
    bool packed;      // from the payload, else from disc
    bool lateCancel;  // the user cancels just after the copy asked
};

bool IsCancelSet() {
    return g_CancelCopy != 0;
}

// Says no, and the user cancels right after: the report that follows must
// not be the one that stops the copy.
bool AnswerThenCancel() {
    bool cancelled = g_CancelCopy != 0;
    g_CancelCopy = 1;
    return cancelled;
}

DWORD WINAPI CopyUntilCancelled(LPVOID target) {
    const WCHAR* source = g_TransferFs ? L"hello.txt" : L"big.bin";
    CopyOneFile(source, static_cast<const WCHAR*>(target));
    return 5;  // a cancel returns: the copy comes back to its caller
}

// The install thread's own progress callback stops the copy at a report
// once the user cancelled: the copy returns and leaves neither its buffer
// nor its packed file nor a handle behind.
TEST_F(FileTransferTest, CancelAtAChunkReportFreesWhatTheCopyHeld) {
    ASSERT_TRUE(WriteFileBytes(disc_ + L"\\big.bin", MakeBytes(2 * 1048576 + 10, 5)));
    CreateDirectoryW(install_.c_str(), nullptr);
    const std::wstring target = install_ + L"\\copy.bin";
    // The copy writes only recorded targets; each case writes this one anew.
    ASSERT_TRUE(AddRollbackTarget(target.c_str()));
    vorn::HeapAllocator* heap = vorn::GetHeapAllocator();
    const std::vector<CancelCopyCase> cases = {
        {"a packed source", true, false},
        {"a disc source", false, false},
        {"a disc source, cancelled right after the copy asked", false, true},
    };
    for (const CancelCopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_TransferFs = c.packed ? g_FileSysFs : nullptr;
        g_BytesTotal = 1;
        // Once through without a cancel, so that nothing is allocated for
        // the first time below.
        g_ProgressCallback = Record;
        g_TransferCancelQuery = IsCancelSet;
        g_CancelCopy = 0;
        ASSERT_TRUE(CopyOneFile(c.packed ? L"hello.txt" : L"big.bin", target.c_str()));

        // As the install thread wires them.
        g_ProgressCallback = PostInstallProgress;
        g_PositionReport = PostInstallPosition;
        g_TransferCancelQuery = c.lateCancel ? AnswerThenCancel : IsCancelSet;
        g_CancelCopy = c.lateCancel ? 0 : 1;
        uint32_t used = heap->GetUsedBytes();
        HANDLE thread = CreateThread(nullptr, 0, CopyUntilCancelled,
                                     const_cast<WCHAR*>(target.c_str()), 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
        DWORD exitCode = 99;
        GetExitCodeThread(thread, &exitCode);
        CloseHandle(thread);
        uint32_t after = heap->GetUsedBytes();
        g_CancelCopy = 0;
        g_ProgressCallback = nullptr;
        g_PositionReport = RecordPosition;
        g_TransferCancelQuery = nullptr;
        g_TransferFs = nullptr;

        EXPECT_EQ(exitCode, 5u) << "the cancel came back to the caller";
        EXPECT_EQ(after, used) << "bytes left allocated by the ended copy";
        EXPECT_TRUE(OpensExclusively(target));
        EXPECT_EQ(g_ReadHandle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(g_WriteHandle, INVALID_HANDLE_VALUE);
    }
}

struct FatalCase {
    const char* what;
    std::string files;
    std::wstring text;  // expected box text; %R is the scratch root
    std::wstring disk;  // select this disc instead of the pass
};

TEST_F(FileTransferTest, FatalErrorsEndTheProcessWithTheirMessage) {
    ASSERT_TRUE(getenv("ORVANE_TEST_DRIVE")) << "run through run-with-fixtures.sh";
    ASSERT_TRUE(WriteFileBytes(disc_ + L"\\large.bin", MakeBytes(12 * 1048576, 4)));
    const std::vector<FatalCase> cases = {
        {"a missing source", R"(<File Source="gone.bin"/>)", L"Missing file: gone.bin\n\nPut back.", L""},
        {"a missing source on disc 2", R"(<File Source="gone.bin" Disk="2"/>)",
         L"Missing file: gone.bin\n\nPut back.", L""},
        {"SkipIfNotFound yes counts as absent", R"(<File Source="gone.bin" SkipIfNotFound="yes"/>)",
         L"Missing file: gone.bin\n\nPut back.", L""},
        {"a disc number above NumDisks", "", L"7 is not a valid disk-number!\n", L"7"},
        {"a target that cannot be created", R"(<File Source="hello.txt" Target="bad|name.txt"/>)",
         L"Cannot write " + install_ + L"\\bad|name.txt\n\nPut back.", L""},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script =
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
            "<Install NumDisks=\"2\"><Files>" +
            c.files + "</Files></Install></OrvaneSetup>";
        ChildRun run = RunTransferChild(script, install_, disc_, c.disk);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"Error!");
        EXPECT_EQ(run.boxes[0].text, c.text);
    }

    // A disc that fills up part-way ends with its own message, rolled back,
    // never success.
    const std::wstring full = std::wstring(_wgetenv(L"ORVANE_TEST_DRIVE")) + L"\\Game";
    ChildRun run = RunTransferChild(
        "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
        "<Install NumDisks=\"1\"><Files><File Source=\"hello.txt\"/><File Source=\"large.bin\"/>"
        "</Files></Install></OrvaneSetup>",
        full, disc_);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << "3 would mean the pass reported success";
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Error!");
    EXPECT_EQ(run.boxes[0].text, L"Disc full.\n\nPut back.");
    // The file copied before the disc filled is gone with the partial one.
    EXPECT_FALSE(PathExists(full + L"\\hello.txt"));
    EXPECT_FALSE(PathExists(full + L"\\large.bin"));
}

// A target too long for a full path ends the copy with the data error (the
// removal skips such a target: see its tests).
TEST_F(FileTransferTest, OverLongTargetEndsWithTheDataError) {
    const std::wstring longInstall = install_ + L"\\" + std::wstring(1000 - install_.size(), L'i');
    ChildRun run = RunTransferChild(
        "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
        "<Install NumDisks=\"1\"><Files><File Source=\"hello.txt\" Target=\"" +
            std::string(30, 't') + "\\hello.txt\"/></Files></Install></OrvaneSetup>",
        longInstall, disc_);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << "3 would mean the pass reported success";
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"Error!");
    EXPECT_EQ(run.boxes[0].text, L"Data error. See readme.txt\n\nPut back.");
}

}  // namespace

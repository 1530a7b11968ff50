// RAR archives made at test time: single archives and new-style volume sets
// from rar, old-style stored volumes from make_rar4_volumes.py, and the
// archives that must stop the setup (in a child process).
#include <gtest/gtest.h>
#include <windows.h>

// The library's message and mode numbers.
#include <unrar/dll.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "TransferTestSupport.h"
#include "config/Archives.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/InstallThread.h"
#include "install/Rollback.h"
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
int g_CancelAfter = -1;  // cancel after this many questions; -1 never
int g_CancelQuestions = 0;
bool CancelQuery() {
    return g_CancelAfter >= 0 && ++g_CancelQuestions > g_CancelAfter;
}

// The names of the files below root, without the folders.
std::vector<std::string> FileNamesBelow(const std::wstring& root) {
    std::vector<std::string> names;
    for (const auto& file : ListTree(root))
        if (file.first.back() != '\\') names.push_back(file.first);
    return names;
}

std::string Script(const std::string& files, int discs = 2) {
    return "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
           "<Install NumDisks=\"" +
           std::to_string(discs) + "\"><Files>" + files + "</Files></Install></OrvaneSetup>";
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        rar_ = FixturesFolder() + L"\\rar";
        ASSERT_TRUE(PathExists(rar_ + L"\\single.rar")) << "run through run-with-fixtures.sh --rar";
        root_ = MakeScratchFolder(L"archives");
        install_ = root_ + L"\\Game";
        wcscpy(g_InstallPath, install_.c_str());
        g_CurrentDisk = 1;
        g_BytesDone = 0;
        g_MissingVolume[0] = 0;
        g_CancelAfter = -1;
        g_CancelQuestions = 0;
        g_TransferCancelQuery = CancelQuery;
        g_PositionReport = RecordPosition;
        ClearRollbackList();
        g_Reports.clear();
    }
    void TearDown() override {
        g_TransferCancelQuery = nullptr;
        g_PositionReport = nullptr;
        g_CurrentDisk = g_ArchiveStartDisk = 1;
        ClearRollbackList();
        RemoveTree(root_);
    }
    void Run(const std::string& files, int discs = 2) {
        vorn::XMLTreeNode* root = UseScript(Script(files, discs));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(LoadInstallTypes(root));
        const vorn::XMLTreeNode* install = root->FindChild("Install");
        ASSERT_TRUE(InstallFiles(install->GetChild(0), g_FileSysFs, Record));
    }
    std::string Archive(const std::wstring& name, const std::string& more = "") {
        return "<Archive Source=\"" + Narrow(rar_ + L"\\" + name) + "\" " + more + "/>";
    }
    std::wstring rar_, root_, install_;
};

TEST_F(ArchiveTest, SingleArchiveAndVolumeSetsExtract) {
    Run(Archive(L"single.rar", "Size=\"1\"") + Archive(L"vol.part1.rar") + Archive(L"old.rar"));
    const std::string src = Narrow(rar_) + "\\src\\";
    EXPECT_EQ(ReadFileBytes(install_ + L"\\Readme.txt"), ReadFileBytes(Widen(src + "Readme.txt")));
    EXPECT_EQ(ReadFileBytes(install_ + L"\\Data\\Level1.dat"),
              ReadFileBytes(Widen(src + "Data\\Level1.dat")));
    EXPECT_EQ(ReadFileBytes(install_ + L"\\big.bin"), ReadFileBytes(Widen(src + "big.bin")));
    EXPECT_EQ(ReadFileBytes(install_ + L"\\split.bin"), ReadFileBytes(rar_ + L"\\split.bin"));
    EXPECT_EQ(g_CurrentDisk, 1) << "every volume was found, no disc was changed";
    EXPECT_EQ(g_BytesDone, 14u + 40000u + 300000u + 150000u);
    EXPECT_TRUE(IsRollbackTarget((install_ + L"\\big.bin").c_str()));
    EXPECT_FALSE(IsRollbackTarget((install_ + L"\\Data").c_str())) << "folders are not files";
    // The overall position never goes back.
    ASSERT_FALSE(g_Reports.empty());
    for (size_t i = 1; i < g_Reports.size(); ++i) EXPECT_GE(g_Reports[i], g_Reports[i - 1]);
}

// An entry stored as a copy of an earlier one carries no data of its own:
// it is written whole all the same, from the earlier entry's file.
TEST_F(ArchiveTest, AnEntryStoredAsACopyIsWrittenWhole) {
    Run(Archive(L"copies.rar"));
    const std::string level = ReadFileBytes(rar_ + L"\\src\\Data\\Level1.dat");
    ASSERT_EQ(level.size(), 40000u);
    EXPECT_TRUE(ReadFileBytes(install_ + L"\\Data\\Level1.dat") == level);
    EXPECT_TRUE(ReadFileBytes(install_ + L"\\Copy\\Level1.dat") == level);
    EXPECT_EQ(g_BytesDone, 80000u);
}

// One entry over three volumes: its data reports move the position on
// before the entry ends.
TEST_F(ArchiveTest, PositionRisesInsideOneLargeEntry) {
    Run(Archive(L"vol.part1.rar", "Size=\"1\""));
    const double entryEnd = 300000.0 / 1048576.0;
    ASSERT_FALSE(g_Reports.empty());
    EXPECT_NEAR(g_Reports.back(), entryEnd, 1e-9);
    std::vector<double> inside;
    for (double r : g_Reports)
        if (r < entryEnd - 1e-9) inside.push_back(r);
    ASSERT_GE(inside.size(), 2u);
    EXPECT_GT(inside[0], 0.0);
    for (size_t i = 1; i < inside.size(); ++i) EXPECT_GT(inside[i], inside[i - 1]);
}

TEST_F(ArchiveTest, CapitalsInTargetPathGiveLowerCaseFolders) {
    const std::wstring target = root_ + L"\\New Folder\\SUB";
    Run(Archive(L"nested.rar", "TargetPath=\"" + Narrow(target) + "\""));
    // Wine keeps the case a folder was created with: list the real names.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root_ + L"\\*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do names.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    EXPECT_NE(std::find(names.begin(), names.end(), L"new folder"), names.end());
    EXPECT_EQ(ReadFileBytes(root_ + L"\\new folder\\sub\\Deep\\Er\\File.txt"), "nested\n");
}

TEST_F(ArchiveTest, ExistingFilesAreBackedUpAndComeBackOnRollBack) {
    CreateDirectoryW(install_.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(install_ + L"\\Readme.txt", "the user's own readme"));
    Run(Archive(L"single.rar"));
    EXPECT_EQ(ReadFileBytes(install_ + L"\\Readme.txt"), "read me first\n");
    RollBackInstalledFiles();
    EXPECT_EQ(ReadFileBytes(install_ + L"\\Readme.txt"), "the user's own readme");
    EXPECT_FALSE(PathExists(install_ + L"\\Data\\Level1.dat"));
}

// The library itself reports a drive in a name as a folder ("C_"), so
// such an entry lands inside the folder.
TEST_F(ArchiveTest, EntryWithADriveStaysInsideTheFolder) {
    DeleteFileW(L"C:\\evil.txt");
    Run(Archive(L"drive.rar"));
    EXPECT_EQ(ReadFileBytes(install_ + L"\\C_\\evil.txt"), "evil\n");
    EXPECT_FALSE(PathExists(L"C:\\evil.txt"));
}

// The part-written file is this run's target: closed at once, and left for
// the roll-back.
TEST_F(ArchiveTest, CancelStopsTheLibraryAndClosesTheEntrysFile) {
    CreateDirectoryW(install_.c_str(), nullptr);
    g_CancelAfter = 1;
    const std::wstring source = rar_ + L"\\vol.part1.rar";
    EXPECT_FALSE(ExtractArchive(source.c_str(), (install_ + L"\\").c_str(), ArchiveCallback));
    // The partial file is not left open: it can be created anew exclusively.
    HANDLE h = CreateFileW((install_ + L"\\big.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(g_MissingVolume[0], 0);
}

// The same entry through a folder spelled two ways is one target: its
// second record must not back up the first extraction.
TEST_F(ArchiveTest, OneEntryUnderTwoFolderSpellingsIsBackedUpOnce) {
    CreateDirectoryW(install_.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(install_ + L"\\Readme.txt", "the user's own readme"));
    Run(Archive(L"single.rar", "TargetPath=\"" + Narrow(install_) + "\\.\"") +
        Archive(L"single.rar"));
    EXPECT_EQ(ReadFileBytes(install_ + L"\\Readme.txt"), "read me first\n");
    EXPECT_EQ(GetRollbackTargetCount(), 2u) << "Readme.txt and Data\\Level1.dat";
    RollBackInstalledFiles();
    // The folders the extraction made stay; the files are as before.
    EXPECT_EQ(FileNamesBelow(install_), std::vector<std::string>{"Readme.txt"});
    EXPECT_EQ(ReadFileBytes(install_ + L"\\Readme.txt"), "the user's own readme");
}

// The user cancels just after the extraction asked: the library must
// still be left by its own way out, its files closed, when the install
// thread's progress callback stops the extraction.
bool AnswerThenCancel() {
    bool cancelled = g_CancelCopy != 0;
    g_CancelCopy = 1;
    return cancelled;
}

DWORD WINAPI ExtractUntilCancelled(LPVOID archive) {
    std::wstring* paths = static_cast<std::wstring*>(archive);
    ExtractArchive(paths[0].c_str(), paths[1].c_str(), ArchiveCallback);
    return 5;  // a cancel returns: the extraction comes back to its caller
}

TEST_F(ArchiveTest, CancelRightAfterTheQuestionStopsOutsideTheLibrary) {
    CreateDirectoryW(install_.c_str(), nullptr);
    // A copy of its own, so that nothing else holds the archive.
    const std::wstring archive = root_ + L"\\single.rar";
    ASSERT_TRUE(CopyFileW((rar_ + L"\\single.rar").c_str(), archive.c_str(), FALSE));
    std::wstring paths[2] = {archive, install_ + L"\\"};
    // As the install thread wires them.
    g_ProgressCallback = PostInstallProgress;
    g_PositionReport = PostInstallPosition;
    g_TransferCancelQuery = AnswerThenCancel;
    g_CancelCopy = 0;
    HANDLE thread = CreateThread(nullptr, 0, ExtractUntilCancelled, paths, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 99;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    g_CancelCopy = 0;
    g_ProgressCallback = nullptr;
    g_PositionReport = RecordPosition;

    EXPECT_EQ(exitCode, 5u) << "the cancel came back to the caller";
    EXPECT_TRUE(OpensExclusively(archive)) << "the archive was closed";
    for (const auto& file : ListTree(install_)) {
        if (file.first.back() == '\\') continue;
        EXPECT_TRUE(OpensExclusively(install_ + L"\\" + Widen(file.first))) << file.first;
    }
}

struct VolumeRequest {
    int discs;            // NumDisks
    int32_t start;        // the disc the archive began on
    int32_t current;      // the disc taken as inserted
    const WCHAR* volume;  // the name the library asks for
    LPARAM mode;          // RAR_VOL_ASK or RAR_VOL_NOTIFY
    int result;           // 1: try the name again; -1: give up
    int32_t discAfter;    // g_CurrentDisk afterwards
    bool missing;         // the name is kept as the missing volume
};

// Each volume's disc follows from the number in its extension, counted
// from the archive's first disc and wrapping after the last.
TEST_F(ArchiveTest, VolumeRequestsFollowTheDiscSequence) {
    const VolumeRequest rows[] = {
        {2, 1, 1, L"x.r00", RAR_VOL_ASK, 1, 2, false},
        {2, 1, 2, L"x.r00", RAR_VOL_ASK, -1, 1, true},
        {2, 1, 2, L"x.r01", RAR_VOL_ASK, 1, 1, false},
        {2, 2, 2, L"x.r00", RAR_VOL_ASK, 1, 1, false},
        {3, 1, 1, L"x.r00", RAR_VOL_ASK, 1, 2, false},
        {3, 1, 2, L"x.r01", RAR_VOL_ASK, 1, 3, false},
        {3, 1, 3, L"x.r02", RAR_VOL_ASK, 1, 1, false},
        {3, 2, 1, L"x.r00", RAR_VOL_ASK, -1, 2, true},
        {3, 3, 3, L"x.r00", RAR_VOL_ASK, 1, 1, false},
        {3, 1, 1, L"x.r10", RAR_VOL_ASK, -1, 2, true},
        {1, 1, 1, L"x.r00", RAR_VOL_ASK, 1, 1, false},
        {1, 1, 1, L"x.r07", RAR_VOL_ASK, 1, 1, false},
        // No number after the last dot: no disc is expected.
        {2, 1, 1, L"x.part2.rar", RAR_VOL_ASK, -1, 2, true},
        {3, 1, 2, L"volume", RAR_VOL_ASK, -1, 3, true},
        // A volume that was found changes nothing.
        {2, 1, 1, L"x.r00", RAR_VOL_NOTIFY, 1, 1, false},
    };
    int discs = -1;
    for (const VolumeRequest& r : rows) {
        SCOPED_TRACE(Narrow(r.volume) + " with " + std::to_string(r.discs) + " discs from disc " +
                     std::to_string(r.start) + " on disc " + std::to_string(r.current));
        if (r.discs != discs) {
            discs = r.discs;
            ASSERT_NE(UseScript(Script("", discs)), nullptr);
        }
        // A found volume ends any run of requests for one name.
        ArchiveCallback(UCM_CHANGEVOLUMEW, 0, reinterpret_cast<LPARAM>(L"found"), RAR_VOL_NOTIFY);
        g_ArchiveStartDisk = r.start;
        g_CurrentDisk = r.current;
        g_MissingVolume[0] = 0;
        EXPECT_EQ(ArchiveCallback(UCM_CHANGEVOLUMEW, 0, reinterpret_cast<LPARAM>(r.volume), r.mode),
                  r.result);
        EXPECT_EQ(g_CurrentDisk, r.discAfter);
        EXPECT_EQ(std::wstring(g_MissingVolume), r.missing ? r.volume : L"");
    }

    // With one disc every request expects the disc in place: a name is
    // tried again three times, then given up; another name, or a found
    // volume, starts the count anew.
    ASSERT_NE(UseScript(Script("", 1)), nullptr);
    ArchiveCallback(UCM_CHANGEVOLUMEW, 0, reinterpret_cast<LPARAM>(L"found"), RAR_VOL_NOTIFY);
    g_ArchiveStartDisk = g_CurrentDisk = 1;
    g_MissingVolume[0] = 0;
    auto ask = [](const WCHAR* name) {
        return ArchiveCallback(UCM_CHANGEVOLUMEW, 0, reinterpret_cast<LPARAM>(name), RAR_VOL_ASK);
    };
    EXPECT_EQ(ask(L"one.r00"), 1);
    EXPECT_EQ(ask(L"one.r00"), 1);
    EXPECT_EQ(ask(L"two.r00"), 1);
    EXPECT_EQ(ask(L"two.r00"), 1);
    EXPECT_EQ(ask(L"two.r00"), 1);
    EXPECT_EQ(g_MissingVolume[0], 0);
    EXPECT_EQ(ask(L"two.r00"), -1);
    EXPECT_STREQ(g_MissingVolume, L"two.r00");
    ArchiveCallback(UCM_CHANGEVOLUMEW, 0, reinterpret_cast<LPARAM>(L"two.r00"), RAR_VOL_NOTIFY);
    EXPECT_EQ(ask(L"two.r00"), 1);
    EXPECT_EQ(g_CurrentDisk, 1);

    // The ANSI request that follows a UTF-16 one changes nothing.
    ASSERT_NE(UseScript(Script("", 2)), nullptr);
    g_ArchiveStartDisk = g_CurrentDisk = 1;
    g_MissingVolume[0] = 0;
    EXPECT_EQ(ArchiveCallback(UCM_CHANGEVOLUME, 0, reinterpret_cast<LPARAM>("x.r00"), RAR_VOL_ASK),
              1);
    EXPECT_EQ(g_CurrentDisk, 1);
    EXPECT_EQ(g_MissingVolume[0], 0);
}

TEST_F(ArchiveTest, EntryNamesThatLeaveTheFolderAreRecognised) {
    struct Row {
        const WCHAR* name;
        bool safe;
    };
    const Row rows[] = {{L"a.txt", true},  {L"Data\\b.txt", true},   {L"a..b\\c", true},
                        {L"..\\x", false}, {L"a\\..\\..\\x", false}, {L"a/../x", false},
                        {L"\\x", false},   {L"/x", false},           {L"C:\\x", false},
                        {L"c:x", false},   {L"a.txt:stream", false}, {L"..", false},
                        {L"", false}};
    for (const Row& r : rows) EXPECT_EQ(IsSafeArchiveEntryName(r.name), r.safe) << Narrow(r.name);
}

TEST_F(ArchiveTest, FailedArchivesEndTheSetupWithTheirMessage) {
    const std::wstring oldOnly = root_ + L"\\oldonly";
    CreateDirectoryW(oldOnly.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((rar_ + L"\\old.rar").c_str(), (oldOnly + L"\\old.rar").c_str(), FALSE));
    const std::wstring partOnly = root_ + L"\\partonly";
    CreateDirectoryW(partOnly.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((rar_ + L"\\vol.part1.rar").c_str(),
                          (partOnly + L"\\vol.part1.rar").c_str(), FALSE));
    // The victim beside the install folder that "..\escape.txt" aims at.
    const std::wstring victim = root_ + L"\\escape.txt";
    ASSERT_TRUE(WriteFileBytes(victim, "must survive"));

    struct Case {
        const char* what;
        std::string files;
        int discs;
        std::wstring text;
    };
    std::wstring lowered = install_;
    for (auto& ch : lowered)
        if (ch >= L'A' && ch <= L'Z') ch = wchar_t(ch - L'A' + L'a');
    const std::vector<Case> cases = {
        {"a damaged archive", Archive(L"damaged.rar"), 2, L"Data error. See readme.txt\n\nPut back."},
        {"an encrypted archive", Archive(L"encrypted.rar"), 2, L"Data error. See readme.txt\n\nPut back."},
        {"a missing archive", Archive(L"none.rar"), 2,
         L"Cannot open archive " + rar_ + L"\\none.rar\n\nPut back."},
        {"an old-style volume missing from both discs",
         "<Archive Source=\"" + Narrow(oldOnly) + "\\old.rar\"/>", 2,
         L"Missing file: " + oldOnly + L"\\old.r00\n\nPut back."},
        {"the same with one disc, retried a bounded number of times",
         "<Archive Source=\"" + Narrow(oldOnly) + "\\old.rar\"/>", 1,
         L"Missing file: " + oldOnly + L"\\old.r00\n\nPut back."},
        {"a new-style volume missing",
         "<Archive Source=\"" + Narrow(partOnly) + "\\vol.part1.rar\"/>", 2,
         L"Missing file: " + partOnly + L"\\vol.part2.rar\n\nPut back."},
        {"an entry climbing out of its folder", Archive(L"climb.rar"), 2,
         L"Cannot write " + lowered + L"\\..\\escape.txt\n\nPut back."},
        {"a symbolic link entry", Archive(L"symlink.rar"), 2,
         L"Cannot write " + lowered + L"\\Link.txt\n\nPut back."},
        {"a hard link entry, after its target", Archive(L"hardlink.rar"), 2,
         L"Cannot write " + lowered + L"\\Hard.txt\n\nPut back."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildRun run = RunTransferChild(Script(c.files, c.discs), install_, root_);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, L"Error!");
        EXPECT_EQ(run.boxes[0].text, c.text);
    }
    EXPECT_EQ(ReadFileBytes(victim), "must survive");
}

}  // namespace

// The journal that lets the next run put a cut-off one right: it parses only
// when whole, it names every target before the target is touched, and a
// restore from it leaves the game folder as it was before the run, on real
// files.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "PlanTestSupport.h"
#include "TransferTestSupport.h"
#include "install/Journal.h"
#include "install/Rollback.h"
#include "services/FolderTree.h"

namespace {

typedef std::map<std::string, std::string> Tree;

std::wstring Journal(const std::wstring& target, const std::wstring& backup) {
    return std::wstring(L"\xFEFFSetup journal 1\r\nstate copying\r\nfolder existing\r\nbackups ") +
           backup + L"\r\nnew\t" + target + L"\\new.dat\r\nreplaced\t" + target +
           L"\\old.dat\t" + backup + L"\\old.dat\r\nend 2\r\n";
}

TEST(JournalParse, OnlyAWholeJournalParses) {
    const std::wstring whole = Journal(L"C:\\Game", L"C:\\Game\\.orvbak-7");
    ParsedJournal parsed;
    ASSERT_TRUE(ParseJournal(whole.c_str(), whole.size(), &parsed));
    EXPECT_EQ(parsed.state, JournalState::kCopying);
    EXPECT_FALSE(parsed.folderMade);
    EXPECT_STREQ(parsed.backups, L"C:\\Game\\.orvbak-7");
    ASSERT_EQ(parsed.count, 2u);
    EXPECT_STREQ(parsed.entries[0].target, L"C:\\Game\\new.dat");
    EXPECT_EQ(parsed.entries[0].backup, nullptr);
    EXPECT_STREQ(parsed.entries[1].target, L"C:\\Game\\old.dat");
    EXPECT_STREQ(parsed.entries[1].backup, L"C:\\Game\\.orvbak-7\\old.dat");
    // A file cut anywhere (a file system that lost its tail) is refused.
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(ParseJournal(whole.c_str(), n, &parsed)) << "cut at " << n;

    struct Damage {
        const char* what;
        std::wstring from;
        std::wstring to;
    };
    const Damage damages[] = {
        {"an unknown state", L"state copying", L"state copyin"},
        {"an unknown kind", L"new\t", L"nuw\t"},
        {"a relative target", L"new\tC:\\Game", L"new\tGame"},
        {"a relative backup", L"\tC:\\Game\\.orvbak-7\\old", L"\t.orvbak-7\\old"},
        {"a count that differs", L"end 2", L"end 3"},
        {"a replaced entry without its backup", L"\\old.dat\tC:\\Game\\.orvbak-7\\old.dat",
         L"\\old.dat"},
        {"another program's file", L"Setup journal 1", L"Setup journal 2"},
        {"a NUL inside", L"folder existing", std::wstring(L"folder\0existing", 15)},
    };
    for (const Damage& d : damages) {
        std::wstring text = whole;
        size_t at = text.find(d.from);
        ASSERT_NE(at, std::wstring::npos) << d.what;
        text.replace(at, d.from.size(), d.to);
        EXPECT_FALSE(ParseJournal(text.c_str(), text.size(), &parsed)) << d.what;
    }
}

class JournalFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ClearRollbackList();
        root_ = MakeScratchFolder(L"journal");
        game_ = root_ + L"\\Game";
        ASSERT_TRUE(CreateDirectoryW(game_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((game_ + L"\\Data").c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(game_ + L"\\Game.exe", "game 1.0"));
        ASSERT_TRUE(WriteFileBytes(game_ + L"\\Data\\Level.dat", "level 1.0"));
        ASSERT_TRUE(WriteFileBytes(game_ + L"\\Data\\Keep.dat", "not in the patch"));
        before_ = ListTree(root_);
    }
    void TearDown() override {
        ClearRollbackList();
        RemoveTree(root_);
    }
    // What the run does to each target after recording it.
    void Overwrite(const std::wstring& path, const std::string& bytes) {
        ASSERT_TRUE(AddRollbackTarget(path.c_str())) << GetLastError();
        // Before it is touched, the journal on disc names it.
        ParsedJournal journal;
        ASSERT_EQ(ReadJournal(game_.c_str(), &journal), JournalReadResult::kRead);
        bool named = false;
        for (size_t i = 0; i < journal.count; ++i)
            named = named || std::wstring(journal.entries[i].target) == path;
        EXPECT_TRUE(named) << "not in the journal before its write";
        CreateDirectoryTree(path.substr(0, path.rfind(L'\\')).c_str());
        ASSERT_TRUE(WriteFileBytes(path, bytes));
    }
    // The patch half done: two replaced, one new in a new folder, then the
    // run stops dead (nothing of this process's memory reaches the disc).
    void RunHalfAndDie() {
        SetRollbackHome(game_.c_str());
        ListRollbackTarget((game_ + L"\\Game.exe").c_str());
        ListRollbackTarget((game_ + L"\\Data\\Level.dat").c_str());
        ListRollbackTarget((game_ + L"\\Movies\\Intro.ogv").c_str());
        ListRollbackTarget((game_ + L"\\Data\\Never.dat").c_str());  // listed, never reached
        ASSERT_TRUE(WriteRollbackJournal());
        Overwrite(game_ + L"\\Game.exe", "game 1.2");
        Overwrite(game_ + L"\\Data\\Level.dat", "level 1");  // half written
        Overwrite(game_ + L"\\Movies\\Intro.ogv", "new movie");
        Overwrite(game_ + L"\\Readme.txt", "not listed ahead");
        ASSERT_TRUE(HasBackupFolder(game_));
        EXPECT_FALSE(HasBackupFolder(game_ + L"\\Data")) << "one backup folder for the run";
        ClearRollbackList();  // forgets without touching the disc
    }
    std::wstring root_, game_;
    Tree before_;
};

TEST_F(JournalFiles, ARunCutOffIsPutBackByTheNext) {
    RunHalfAndDie();
    ASSERT_NE(ListTree(root_), before_);
    WCHAR kept[MAX_PATH] = {};
    EXPECT_EQ(RecoverFromJournal(game_.c_str(), kept, MAX_PATH), RecoveryResult::kRestored);
    EXPECT_EQ(ListTree(root_), before_) << "no new file, folder, backup or journal left";
    // Once restored there is nothing more to do.
    EXPECT_EQ(RecoverFromJournal(game_.c_str(), kept, MAX_PATH), RecoveryResult::kNone);
}

TEST_F(JournalFiles, ARestoreCutOffHalfWayIsFinishedByTheNext) {
    RunHalfAndDie();
    // The first restore put one original back and died: its backup is gone,
    // the journal still says copying.
    ParsedJournal journal;
    ASSERT_EQ(ReadJournal(game_.c_str(), &journal), JournalReadResult::kRead);
    for (size_t i = 0; i < journal.count; ++i) {
        if (!journal.entries[i].backup ||
            std::wstring(journal.entries[i].target) != game_ + L"\\Game.exe")
            continue;
        ASSERT_TRUE(MoveFileExW(journal.entries[i].backup, journal.entries[i].target,
                                MOVEFILE_REPLACE_EXISTING));
    }
    WCHAR kept[MAX_PATH] = {};
    EXPECT_EQ(RecoverFromJournal(game_.c_str(), kept, MAX_PATH), RecoveryResult::kRestored);
    EXPECT_EQ(ListTree(root_), before_);
}

TEST_F(JournalFiles, ACommittedRunLeavesNoJournalNorBackups) {
    SetRollbackHome(game_.c_str());
    Overwrite(game_ + L"\\Game.exe", "game 1.2");
    Overwrite(game_ + L"\\Movies\\Intro.ogv", "new movie");
    CommitRollback();
    Tree after = before_;
    after["Game\\Game.exe"] = "game 1.2";
    after["Game\\Movies\\"] = "";
    after["Game\\Movies\\Intro.ogv"] = "new movie";
    EXPECT_EQ(ListTree(root_), after);

    // Killed after the commit was written, before its backups were gone:
    // the next run deletes the backups and keeps the new files.
    ClearRollbackList();
    SetRollbackHome(game_.c_str());
    Overwrite(game_ + L"\\Game.exe", "game 1.3");
    ParsedJournal journal;
    ASSERT_EQ(ReadJournal(game_.c_str(), &journal), JournalReadResult::kRead);
    JournalText text;
    ASSERT_TRUE(text.Begin(JournalState::kCommitted, false, journal.backups));
    for (size_t i = 0; i < journal.count; ++i)
        ASSERT_TRUE(text.AddTarget(journal.entries[i].target, journal.entries[i].backup));
    ASSERT_TRUE(text.End(journal.count));
    ASSERT_TRUE(WriteJournal(game_.c_str(), text));
    ClearRollbackList();
    WCHAR kept[MAX_PATH] = {};
    EXPECT_EQ(RecoverFromJournal(game_.c_str(), kept, MAX_PATH), RecoveryResult::kCleaned);
    after["Game\\Game.exe"] = "game 1.3";
    EXPECT_EQ(ListTree(root_), after);
}

TEST_F(JournalFiles, ARolledBackRunLeavesNoJournalNorBackups) {
    SetRollbackHome(game_.c_str());
    Overwrite(game_ + L"\\Game.exe", "game 1.2");
    Overwrite(game_ + L"\\Data\\New.dat", "new");
    RollBackInstalledFiles();
    EXPECT_EQ(ListTree(root_), before_);
}

// A target missing from its folder when listed ahead, or in a folder the
// run made, is not looked at again before its write; a file someone puts
// there in the meantime is still kept as an original, however the run ends.
TEST_F(JournalFiles, AFilePutAtANewTargetMeanwhileIsKept) {
    struct Case {
        const char* what;
        const wchar_t* folder;  // of the targets, below the game's (ASCII)
        bool written;           // the copy reached the file put there
        bool diesHard;          // the run stops dead, the next one restores
    };
    const Case cases[] = {
        {"a folder the run made, written over, rolled back in the run", L"Movies", true, false},
        {"a folder the run made, written over, put back by the next run", L"Movies", true, true},
        {"a folder the run made, stopped before its write, rolled back", L"Movies", false, false},
        {"a folder that was there, written over, rolled back in the run", L"Data", true, false},
        {"a folder that was there, written over, put back by the next run", L"Data", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != &cases[0]) SetUp();
        const std::wstring folder = game_ + L"\\" + c.folder;
        const std::wstring targets[] = {folder + L"\\Intro.ogv", folder + L"\\Credits.ogv",
                                        folder + L"\\Deep\\Outro.ogv"};
        SetRollbackHome(game_.c_str());
        for (const std::wstring& target : targets) ListRollbackTarget(target.c_str());
        ASSERT_TRUE(WriteRollbackJournal());
        ASSERT_EQ(MakeRollbackFolder((folder + L"\\Deep").c_str()), 0u);
        ASSERT_TRUE(WriteFileBytes(targets[1], "the user's credits"));
        for (const std::wstring& target : targets) {
            ASSERT_TRUE(AddRollbackTarget(target.c_str())) << GetLastError();
            if (target == targets[1] && !c.written) continue;
            HANDLE out = CreateRollbackTarget(target.c_str());
            ASSERT_NE(out, INVALID_HANDLE_VALUE) << GetLastError();
            DWORD written = 0;
            EXPECT_TRUE(WriteFile(out, "new", 3, &written, nullptr));
            CloseHandle(out);
        }
        if (c.written) {
            // Named with its backup before it was written over.
            ParsedJournal journal;
            ASSERT_EQ(ReadJournal(game_.c_str(), &journal), JournalReadResult::kRead);
            bool backedUp = false;
            for (size_t i = 0; i < journal.count; ++i)
                backedUp = backedUp ||
                           (journal.entries[i].target == targets[1] && journal.entries[i].backup);
            EXPECT_TRUE(backedUp);
        }
        Tree after = before_;
        const std::string at = "Game\\" + std::string(c.folder, c.folder + wcslen(c.folder)) + "\\";
        after[at] = "";
        after[at + "Credits.ogv"] = "the user's credits";
        if (c.diesHard) {
            ClearRollbackList();
            WCHAR kept[MAX_PATH] = {};
            EXPECT_EQ(RecoverFromJournal(game_.c_str(), kept, MAX_PATH), RecoveryResult::kRestored);
        } else {
            RollBackInstalledFiles();
            // Folders go with the script's removal, not with the record.
            after[at + "Deep\\"] = "";
        }
        EXPECT_EQ(ListTree(root_), after);
        TearDown();
    }
}

// The power lost during a journal write: the old journal and a temporary
// file cut short beside it. The next run goes by the old one, and a journal
// written after it is not hindered by the leftover.
TEST_F(JournalFiles, APowerLossDuringAWriteLeavesTheOldJournal) {
    RunHalfAndDie();
    const std::wstring temp = game_ + L"\\" + kJournalTempName;
    const std::string half = ReadFileBytes(game_ + L"\\" + kJournalName).substr(0, 37);
    ASSERT_TRUE(WriteFileBytes(temp, half));
    WCHAR kept[MAX_PATH] = {};
    EXPECT_EQ(RecoverFromJournal(game_.c_str(), kept, MAX_PATH), RecoveryResult::kRestored);
    EXPECT_EQ(ListTree(root_), before_) << "the cut temporary file goes too";

    ASSERT_TRUE(WriteFileBytes(temp, half));
    SetRollbackHome(game_.c_str());
    Overwrite(game_ + L"\\Game.exe", "game 1.2");
    RollBackInstalledFiles();
    EXPECT_EQ(ListTree(root_), before_);
}

// A journal that does not parse is not acted on: the folder stays as it is
// and the user is told where to look.
TEST_F(JournalFiles, ADamagedJournalIsLeftAndNamed) {
    ASSERT_TRUE(WriteFileBytes(game_ + L"\\" + kJournalName, "\xFF\xFEgarbage"));
    const Tree damaged = ListTree(root_);
    WCHAR kept[MAX_PATH] = {};
    EXPECT_EQ(RecoverFromJournal(game_.c_str(), kept, MAX_PATH), RecoveryResult::kFailed);
    EXPECT_EQ(std::wstring(kept), game_);
    EXPECT_EQ(ListTree(root_), damaged);
}

// Twenty thousand targets listed ahead cost one journal write, not one
// each; one found otherwise than listed costs one more.
TEST_F(JournalFiles, TargetsListedAheadShareOneWrite) {
    SetRollbackHome(game_.c_str());
    const size_t writes = GetJournalWriteCount();
    for (int i = 0; i < 20000; ++i)
        ListRollbackTarget((game_ + L"\\Many\\f" + std::to_wstring(i) + L".dat").c_str());
    ASSERT_TRUE(WriteRollbackJournal());
    for (int i = 0; i < 20000; i += 997)
        ASSERT_TRUE(AddRollbackTarget((game_ + L"\\Many\\f" + std::to_wstring(i) + L".dat").c_str()));
    EXPECT_EQ(GetJournalWriteCount() - writes, 1u);
    ASSERT_TRUE(WriteFileBytes(game_ + L"\\Many.dat", "appeared"));
    ASSERT_TRUE(AddRollbackTarget((game_ + L"\\Many.dat").c_str()));
    EXPECT_EQ(GetJournalWriteCount() - writes, 2u);
    RollBackInstalledFiles();
    Tree after = before_;
    after["Game\\Many.dat"] = "appeared";
    EXPECT_EQ(ListTree(root_), after);
}

}  // namespace

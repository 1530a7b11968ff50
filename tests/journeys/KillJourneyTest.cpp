// The setup killed outright during the copy (the process ended by its id,
// as kill -9 or a crash ends it) at points chosen by how far the copy has
// read the disc, each made certain by holding the disc there. The next run
// of the same setup finds the journal, puts the game back and says so; a
// person then either quits that run during its own copy, which must leave
// Ember Isle 1.0 exactly as it was before the first run, or lets it finish,
// which must leave exactly a normal 1.2 installation: no backup folder, no
// journal.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "HeldDisc.h"
#include "HostSide.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "PatchChecks.h"
#include "UiDriver.h"

namespace {

const wchar_t kVolume1[] = L"Data\\Music\\EmberIsle_Music.part1.rar";
const wchar_t kVolume2[] = L"Data\\Music\\EmberIsle_Music.part2.rar";
const wchar_t kVolume3[] = L"Data\\Music\\EmberIsle_Music.part3.rar";
const wchar_t kMovie[] = L"Data\\Movies\\intro.ogv";
const wchar_t kJournal[] = L"C:\\Program Files\\Kestrel Forge\\Ember Isle\\Setup journal.txt";

struct KillPoint {
    const wchar_t* file;
    unsigned offset;
    bool secondRunQuits;  // else it completes
};
// From the first disc read (the packed files all written) through the
// soundtrack's three volumes to the end of the movie; the second runs
// alternate, so that each kind follows kills early, inside an extraction
// and in a plain copy.
const KillPoint kPoints[] = {
    {kVolume1, 0, true},        {kVolume1, 400000, false}, {kVolume1, 900000, true},
    {kVolume2, 100000, false},  {kVolume2, 700000, true},  {kVolume3, 0, false},
    {kVolume3, 600000, true},   {kMovie, 0, false},        {kMovie, 350000, true},
    {kMovie, 650000, false},
};

bool BackupFolderIn(const FolderSnapshot& folder) {
    for (const auto& entry : folder)
        if (entry.first.find(L".orvbak") != std::wstring::npos) return true;
    return false;
}

std::wstring Describe(const KillPoint& at) {
    return std::wstring(at.file) + L" at " + std::to_wstring(at.offset) +
           (at.secondRunQuits ? L", then quit" : L", then completed");
}

// The first run, killed while its read of the disc stands at the point.
void KillFirstRunAt(const KillPoint& at) {
    SetupRun run;
    HeldDisc disc;
    ASSERT_NE(run.StartHeldCopy(disc, at.file, at.offset), nullptr);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, run.Pid());
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(TerminateProcess(process, 9));
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    CloseHandle(process);
    disc.Release();
    DWORD code = 0;
    EXPECT_TRUE(run.WaitForExit(20000, &code));
    // What the next run must put right is really there.
    EXPECT_NE(GetFileAttributesW(kJournal), INVALID_FILE_ATTRIBUTES) << "no journal after the kill";
}

// The next run: its first box says the cut-off run was undone.
void ExpectRestoreBox(SetupRun& run) {
    const LanguageTexts& t = TextsForUserLanguage();
    SeenBox box;
    ASSERT_TRUE(run.AnswerBox(IDOK, &box, 60000)) << Utf8(run.ShownBoxText());
    std::wstring expected = t.restored;
    expected.replace(expected.find(L"%s"), 2, sample::kInstallFolder);
    EXPECT_EQ(box.text, expected);
    EXPECT_EQ(box.caption, t.caption);
    EXPECT_EQ(GetFileAttributesW(kJournal), INVALID_FILE_ATTRIBUTES) << "the journal stays";
}

void SecondRunQuits(const MachineSnapshot& before) {
    const LanguageTexts& t = TextsForUserLanguage();
    SetupRun run;
    HeldDisc disc;
    // Quit in the middle of this run's own copy: what it rolls back to must
    // be 1.0, not the first run's half.
    ASSERT_TRUE(disc.Hold(kMovie, 350000));
    ASSERT_TRUE(run.Start(L"", sample::SetupExe(), disc.Folder()));
    ExpectRestoreBox(run);
    ASSERT_NE(run.GoToCopyPage(), nullptr);
    ASSERT_TRUE(disc.WaitUntilHeld(30000));
    ASSERT_TRUE(run.PressCloseForQuestion(t.quit)) << Utf8(run.ShownBoxText());
    ASSERT_TRUE(run.AnswerBox(IDYES, nullptr, 30000, [&] { disc.Release(); }));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(30000, &code)) << DescribeBoxes(run.Boxes());
    EXPECT_EQ(code, 0u);
    ExpectMachineUnchanged(before);
}

void SecondRunCompletes() {
    const LanguageTexts& t = TextsForUserLanguage();
    SetupRun run;
    HeldDisc disc;
    ASSERT_TRUE(run.Start(L"", sample::SetupExe(), disc.Folder()));
    ExpectRestoreBox(run);
    ASSERT_NE(run.GoToCopyPage(), nullptr);
    SeenBox end;
    ASSERT_TRUE(run.AnswerBox(IDOK, &end, 120000)) << DescribeBoxes(run.Boxes());
    EXPECT_EQ(end.text, t.installEnd);
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(30000, &code));
    EXPECT_EQ(code, 0u);
    PatchExpectation e;
    e.texts = &t;
    ExpectPatchInstalled(e);
    const FolderSnapshot after = SnapshotFolder(sample::kInstallFolder);
    EXPECT_FALSE(BackupFolderIn(after)) << "a backup folder is left";
    EXPECT_EQ(after.count(L"Setup journal.txt"), 0u) << "the journal is left";
}

TEST(Kill, AtTenPointsTheNextRunPutsTheGameBack) {
    for (const KillPoint& at : kPoints) {
        SCOPED_TRACE(Utf8(Describe(at)));
        std::string why;
        ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
        const MachineSnapshot before = TakeMachineSnapshot();
        KillFirstRunAt(at);
        if (::testing::Test::HasFatalFailure()) return;
        // The packed files are replaced before the disc is first read.
        EXPECT_TRUE(BackupFolderIn(SnapshotFolder(sample::kInstallFolder)))
            << "the kill came before any original was moved";
        if (at.secondRunQuits)
            SecondRunQuits(before);
        else
            SecondRunCompletes();
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace

// Quitting during the copy: No goes on to completion; Yes early, mid-way and
// inside a RAR entry leaves the machine as it was, byte for byte; a second
// Close while the question is open asks no second question. The copy of the
// small sample product is over in a moment, so the setup runs from a disc
// that the test holds back at the point where the person presses Close.
#include <gtest/gtest.h>

#include <functional>

#include "HeldDisc.h"
#include "HostSide.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "PatchChecks.h"
#include "UiDriver.h"
#include "res/ResourceIds.h"

namespace {

const wchar_t kMusic[] = L"C:\\Program Files\\Kestrel Forge\\Ember Isle\\music";
const wchar_t kVolume1[] = L"Data\\Music\\EmberIsle_Music.part1.rar";
const wchar_t kVolume2[] = L"Data\\Music\\EmberIsle_Music.part2.rar";
const wchar_t kMovie[] = L"Data\\Movies\\intro.ogv";

bool MusicFolderExists() {
    return GetFileAttributesW(kMusic) != INVALID_FILE_ATTRIBUTES;
}

// Where the Files pass stands when the person presses Close: the packed files
// come first, then the soundtrack's volumes from disc 1, then the movie from
// disc 2.
struct HoldPoint {
    const char* name;
    const wchar_t* file;
    unsigned offset;
};
const HoldPoint kEarly = {"early", kVolume1, 0};
const HoldPoint kMidWay = {"mid-way", kMovie, 350000};
const HoldPoint kInsideRar = {"inside a RAR entry", kVolume2, 512000};

// The install folder once it has stopped changing (the chunk that the held
// read was part of may still be written after the release).
FolderSnapshot SettledFolder() {
    FolderSnapshot last = SnapshotFolder(sample::kInstallFolder);
    for (int i = 0; i < 50; ++i) {
        Sleep(200);
        FolderSnapshot now = SnapshotFolder(sample::kInstallFolder);
        if (CompareSnapshots(last, now).empty()) break;
        last = now;
    }
    return last;
}

// With the question open, the medium let go: the install must still stand.
void ReleaseAndExpectStandingStill(HeldDisc& disc) {
    disc.Release();
    FolderSnapshot settled = SettledFolder();
    Sleep(600);
    std::vector<std::wstring> changes =
        CompareSnapshots(settled, SnapshotFolder(sample::kInstallFolder));
    EXPECT_TRUE(changes.empty()) << "the install went on behind the question: "
                                 << Utf8(changes.empty() ? L"" : changes.front());
}

// Yes at the hold leaves the machine as it was.
void QuitWithYesAt(const HoldPoint& at) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    MachineSnapshot before = TakeMachineSnapshot();

    SetupRun run;
    HeldDisc disc;
    HWND bar = run.StartHeldCopy(disc, at.file, at.offset);
    ASSERT_NE(bar, nullptr);
    if (at.file == kVolume2) {
        EXPECT_TRUE(MusicFolderExists());
    }
    ASSERT_TRUE(run.PressCloseForQuestion(t.quit))
        << Utf8(run.ShownBoxText()) << "\n" << DescribeBoxes(run.Boxes());
    SeenBox quit;
    // The question, with the install standing still behind it.
    ASSERT_TRUE(run.AnswerBox(IDYES, &quit, 30000, [&] {
        ReleaseAndExpectStandingStill(disc);
        EXPECT_LT(ui::ProgressPosition(bar), 5000);
        EXPECT_EQ(run.OpenBoxCount(), 1);
    }));
    EXPECT_EQ(quit.caption, t.caption);
    EXPECT_EQ(quit.text, t.quit);
    EXPECT_TRUE(quit.HasButton(IDNO));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(30000, &code)) << Utf8(run.ShownBoxText()) << "\n"
                                               << DescribeBoxes(run.Boxes());
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(run.Boxes().size(), 1u) << DescribeBoxes(run.Boxes());
    ExpectMachineUnchanged(before);
}

TEST(Quit, YesDuringTheCopyLeavesTheMachineAsItWas) {
    for (const HoldPoint& at : {kEarly, kMidWay, kInsideRar}) {
        SCOPED_TRACE(at.name);
        QuitWithYesAt(at);
    }
}

TEST(Quit, NoGoesOnToCompletion) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    SetupRun run;
    HeldDisc disc;
    ASSERT_NE(run.StartHeldCopy(disc, kMidWay.file, kMidWay.offset), nullptr);
    ASSERT_TRUE(run.PressCloseForQuestion(t.quit)) << Utf8(run.ShownBoxText());
    SeenBox quit;
    ASSERT_TRUE(run.AnswerBox(IDNO, &quit, 30000, [&] { ReleaseAndExpectStandingStill(disc); }))
        << DescribeBoxes(run.Boxes());
    EXPECT_EQ(quit.text, t.quit);
    SeenBox end;
    ASSERT_TRUE(run.AnswerBox(IDOK, &end, 60000));
    EXPECT_EQ(end.text, t.installEnd);
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
    PatchExpectation e;
    e.texts = &t;
    ExpectPatchInstalled(e);
}

// Every way of closing while the question is open: the main window's title
// bar (the full-screen window stays enabled behind the box), the host's title
// bar, and a WM_CLOSE that another program posts to the host. One question
// only, and its answer ends the setup with the machine as it was.
struct StackedCase {
    const char* name;
    int noesFirst;  // Close answered No this often before the Yes
    std::function<void(SetupRun&)> closeAgain;
};

void CloseAgainWhileAsked(const StackedCase& c) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    MachineSnapshot before = TakeMachineSnapshot();
    SetupRun run;
    HeldDisc disc;
    ASSERT_NE(run.StartHeldCopy(disc, kMidWay.file, kMidWay.offset), nullptr);
    for (int i = 0; i < c.noesFirst; ++i) {
        ASSERT_TRUE(run.PressCloseForQuestion(t.quit)) << Utf8(run.ShownBoxText());
        ASSERT_TRUE(run.AnswerBox(IDNO, nullptr)) << DescribeBoxes(run.Boxes());
    }
    ASSERT_TRUE(run.PressCloseForQuestion(t.quit)) << Utf8(run.ShownBoxText());
    if (c.closeAgain) c.closeAgain(run);
    Sleep(1000);  // time for a second question to open, were it to
    EXPECT_EQ(run.OpenBoxCount(), 1) << "stacked questions";
    // The front question, answered Yes.
    SeenBox quit;
    ASSERT_TRUE(run.AnswerBox(IDYES, &quit, 30000, [&] { ReleaseAndExpectStandingStill(disc); }));
    EXPECT_EQ(quit.text, t.quit);
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(30000, &code))
        << "the setup hangs after the answer\n" << DescribeBoxes(run.Boxes());
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(run.Boxes().size(), size_t(c.noesFirst + 1)) << DescribeBoxes(run.Boxes());
    ExpectMachineUnchanged(before);
}

TEST(Quit, ASecondCloseWhileAskedAsksNoSecondQuestion) {
    const StackedCase cases[] = {
        {"the main window's title bar twice", 0,
         [](SetupRun& run) {
             HWND main = run.MainWindow();
             ASSERT_NE(main, nullptr);
             for (int click = 0; click < 2; ++click) {
                 // Given the time a second question would take to open, and
                 // then a person's pace: a click that meets a box just opening
                 // goes nowhere.
                 int boxes = run.OpenBoxCount();
                 run.ClickTitleBarClose(main);
                 ui::WaitUntil([&] { return run.OpenBoxCount() > boxes; }, 1000);
                 Sleep(500);
             }
             // The click raised the main window over the host and its box.
             EXPECT_TRUE(run.BringBoxToFront());
         }},
        {"No, No, then Yes", 2, nullptr},
        {"the host's title bar and a WM_CLOSE from another program", 0,
         [](SetupRun& run) {
             run.ClickTitleBarClose();
             PostMessageW(run.Host(), WM_CLOSE, 0, 0);
         }},
    };
    for (const StackedCase& c : cases) {
        SCOPED_TRACE(c.name);
        CloseAgainWhileAsked(c);
    }
}

// Once every file is in place the install cannot be undone, and the
// registration that follows has nothing to pause at: Close is disabled, and
// neither it nor the title bar's close asks; the install completes.
TEST(Quit, AfterTheFilesCloseIsDisabledAndTheTitleBarDoesNotAsk) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    SetupRun run;
    ASSERT_TRUE(run.Start());
    HWND bar = run.GoToCopyPage();
    ASSERT_NE(bar, nullptr);
    HWND close = run.HostButton(IDC_HOST_CLOSE);
    ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsEnabled(close); }, 60000));
    ui::ClickReal(close);
    // A person reaches the title bar only while no box covers the host; the
    // message a title-bar click sends reaches it whatever is open, so the
    // check does not depend on whether the completion came already.
    if (run.ShownBoxText().empty()) run.ClickTitleBarClose();
    PostMessageW(run.Host(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return !run.ShownBoxText().empty(); }, 60000));
    Sleep(1000);  // time for a quit question to open, were it to
    EXPECT_EQ(run.OpenBoxCount(), 1) << "a question besides the completion";
    SeenBox end;
    ASSERT_TRUE(run.AnswerBoxWithText(t.installEnd, IDOK, 5000))
        << Utf8(run.ShownBoxText()) << "\n" << DescribeBoxes(run.Boxes());
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(20000, &code)) << Utf8(run.ShownBoxText());
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(run.Boxes().size(), 1u) << DescribeBoxes(run.Boxes());
    PatchExpectation e;
    e.texts = &t;
    ExpectPatchInstalled(e);
}

}  // namespace

// Quitting during the copy: No goes on to completion; Yes early, mid-way and
// inside a RAR entry leaves the machine as it was, byte for byte. The copy of
// the small sample product is over in a fraction of a second, so the setup
// runs throttled, as on a slow machine, while the person reaches for Close.
#include <gtest/gtest.h>

#include <functional>

#include "HostSide.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "PatchChecks.h"
#include "UiDriver.h"
#include "res/ResourceIds.h"

namespace {

const wchar_t kMusic[] = L"C:\\Program Files\\Kestrel Forge\\Ember Isle\\music";

bool MusicFolderExists() {
    return GetFileAttributesW(kMusic) != INVALID_FILE_ATTRIBUTES;
}

struct QuitCase {
    const char* name;
    // When the person presses Close, given the progress bar.
    std::function<bool(HWND bar)> when;
    // What must hold while the question is open (the install stands still).
    std::function<bool(HWND bar)> during;
};

TEST(Quit, YesDuringTheCopyLeavesTheMachineAsItWas) {
    const LanguageTexts& t = TextsForUserLanguage();
    const QuitCase cases[] = {
        {"early", [](HWND) { return true; },
         [](HWND bar) { return ui::ProgressPosition(bar) < 2500; }},
        {"mid-way", [](HWND bar) { return ui::ProgressPosition(bar) >= 1500; },
         [](HWND bar) { return ui::ProgressPosition(bar) < 5000; }},
        {"inside a RAR entry", [](HWND) { return MusicFolderExists(); },
         [](HWND bar) { return MusicFolderExists() && ui::ProgressPosition(bar) < 5000; }},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
        MachineSnapshot before = TakeMachineSnapshot();

        SetupRun run;
        ASSERT_TRUE(run.Start());
        ASSERT_NE(run.GoToInfoPage(), nullptr);
        HWND bar = nullptr;
        {
            Throttle slow(run.CommandLineTag(), 10, 100);
            ASSERT_TRUE(slow.Running());
            bar = run.StartCopy();
            ASSERT_NE(bar, nullptr);
            ASSERT_TRUE(ui::WaitUntil([&] { return c.when(bar); }, 30000));
            ASSERT_TRUE(run.ClickCloseUntilAsked(t.quit)) << run.ShownBoxText();
            SeenBox quit;
            // The question, with the install standing still behind it.
            ASSERT_TRUE(run.AnswerBox(IDYES, &quit, 30000, [&] {
                // The progress bar may still catch up with positions posted
                // before the pause; the files on disc must not change.
                FolderSnapshot first = SnapshotFolder(sample::kInstallFolder);
                Sleep(600);
                FolderSnapshot second = SnapshotFolder(sample::kInstallFolder);
                EXPECT_TRUE(CompareSnapshots(first, second).empty())
                    << "the install went on behind the question";
                EXPECT_TRUE(c.during(bar)) << "position " << ui::ProgressPosition(bar);
            }));
            EXPECT_EQ(quit.caption, t.caption);
            EXPECT_EQ(quit.text, t.quit);
            EXPECT_TRUE(quit.HasButton(IDNO));
        }
        DWORD code = 99;
        ASSERT_TRUE(run.WaitForExit(30000, &code)) << run.ShownBoxText() << "\n"
                                                   << DescribeBoxes(run.Boxes());
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(run.Boxes().size(), 1u) << DescribeBoxes(run.Boxes());
        ExpectMachineUnchanged(before);
    }
}

TEST(Quit, NoGoesOnToCompletion) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    SetupRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_NE(run.GoToInfoPage(), nullptr);
    {
        Throttle slow(run.CommandLineTag(), 10, 100);
        HWND bar = run.StartCopy();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ProgressPosition(bar) >= 1000; }, 30000));
        ASSERT_TRUE(run.ClickCloseUntilAsked(t.quit)) << run.ShownBoxText();
        SeenBox quit;
        ASSERT_TRUE(run.AnswerBox(IDNO, &quit)) << DescribeBoxes(run.Boxes());
        EXPECT_EQ(quit.text, t.quit);
    }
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

// Once every file is in place the install cannot be undone: Close is
// disabled and does nothing, but the title bar's close still asks.
TEST(Quit, AfterTheFilesCloseIsDisabledAndTheTitleBarStillAsks) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    SetupRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_NE(run.GoToInfoPage(), nullptr);
    {
        Throttle slow(run.CommandLineTag(), 10, 400);
        HWND bar = run.StartCopy();
        ASSERT_NE(bar, nullptr);
        HWND close = run.HostButton(IDC_HOST_CLOSE);
        EXPECT_TRUE(ui::IsEnabled(close));
        ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsEnabled(close); }, 60000));
        ASSERT_TRUE(run.Boxes().empty());
        ui::ClickReal(close);
        Sleep(300);
        EXPECT_NE(run.ShownBoxText(), t.quit) << "the disabled Close asked";
        ASSERT_TRUE(run.ShownBoxText().empty())
            << "the install ended before the title bar was tried";
        run.ClickTitleBarClose();
        // The registration steps make no progress reports to pause at, so
        // the completion may come while the question is still open.
        ASSERT_TRUE(run.AnswerBoxWithText(t.quit, IDNO)) << DescribeBoxes(run.Boxes());
    }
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

}  // namespace

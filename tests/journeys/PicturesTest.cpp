// Screenshots of what a person sees, saved under shots/ beside the test
// program: every page of the run, the copy mid-way, the completion message,
// and the background behind a refusal.
#include <gtest/gtest.h>

#include "HeldDisc.h"
#include "HostSide.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "MachineState.h"
#include "UiDriver.h"
#include "res/ResourceIds.h"

namespace {

// A saved screenshot is a PNG file of some size.
void ExpectShot(const std::string& name) {
    std::string bytes;
    ASSERT_TRUE(
        ReadFileBytes(DosPath(ShotFolder() + "/" + CurrentTestTag() + "-" + name + ".png"), &bytes))
        << name;
    EXPECT_GT(bytes.size(), 10000u) << name;
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
}

TEST(Pictures, EveryPageTheCopyAndTheCompletion) {
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    SetupRun run;
    // The copy held mid-way, so that the picture shows it under way.
    HeldDisc disc;
    ASSERT_TRUE(HeldDisc::Available()) << "needs run-with-fixtures.sh --held-disc";
    ASSERT_TRUE(run.Start(L"", sample::SetupExe(), disc.Folder()));
    ASSERT_NE(run.WaitForHost(), nullptr);
    ASSERT_NE(run.WaitForPage(IDC_LICENSE_ACCEPT), nullptr);
    Sleep(300);  // the page's pictures and texts painted
    run.Shot("licence");
    HWND info = run.GoToInfoPage();
    ASSERT_NE(info, nullptr);
    Sleep(300);
    run.Shot("info");
    {
        ASSERT_TRUE(disc.Hold(L"Data\\Movies\\intro.ogv", 350000));
        HWND bar = run.StartCopy();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(disc.WaitUntilHeld(30000));
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ProgressPosition(bar) >= 2000; }, 30000));
        Sleep(300);  // the bar and the slide painted
        run.Shot("copy");
        disc.Release();
    }
    SeenBox end;
    ASSERT_TRUE(run.AnswerBox(IDOK, &end, 60000, [&] { run.Shot("completion"); }));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    for (const char* name : {"licence", "info", "copy", "completion"}) ExpectShot(name);
}

TEST(Pictures, TheBackgroundBehindARefusal) {
    Machine machine;
    machine.installed = false;
    std::string why;
    ASSERT_TRUE(PrepareMachine(machine, &why)) << why;
    SetupRun run;
    ASSERT_TRUE(run.Start());
    SeenBox box;
    ASSERT_TRUE(run.AnswerBox(IDOK, &box, 30000, [&] { run.Shot("background"); }));
    ASSERT_TRUE(run.WaitForExit(20000, nullptr));
    ExpectShot("background");
}

}  // namespace

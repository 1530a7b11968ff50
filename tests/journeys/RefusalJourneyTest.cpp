// Each check of the start-up as a person meets it: one message box over the
// background, no wizard, exit code 0, and nothing changed on the machine.
#include <gtest/gtest.h>

#include "HostSide.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "PatchChecks.h"
#include "UiDriver.h"
#include "res/ResourceIds.h"

namespace {

// Tells the background by its window class, among the top-level windows of this process only.
bool BackgroundShown(DWORD pid) {
    for (HWND w : ui::TopWindows(pid))
        if (ui::ClassName(w) == L"INSTALL") return true;
    return false;
}

// A message box is also a #32770 dialog, so the class alone would mistake the refusal itself for
// the wizard. The Next button tells them apart.
bool HostShown(DWORD pid) {
    for (HWND w : ui::TopWindows(pid))
        if (ui::ClassName(w) == L"#32770" && ui::FindControl(w, IDC_HOST_NEXT)) return true;
    return false;
}

// Answers the one box of a refused start and checks what the person saw.
void ExpectRefusal(SetupRun& run, const wchar_t* text, int button = IDOK) {
    // A failed ASSERT in here leaves only this helper, not the test that called it, so callers
    // must not rely on its checks having passed.
    const LanguageTexts& t = TextsForUserLanguage();
    SeenBox box;
    // The windows are inspected in the callback, while the box is still open; after the answer the
    // setup ends and they are gone.
    ASSERT_TRUE(run.AnswerBox(button, &box, 30000, [&] {
        EXPECT_TRUE(BackgroundShown(run.Pid())) << "no background behind the refusal";
        EXPECT_FALSE(HostShown(run.Pid())) << "the wizard is shown";
    }));
    EXPECT_EQ(box.caption, t.caption);
    EXPECT_EQ(box.text, text);
    // Starts at a value other than the expected 0, so an exit code that was not filled in cannot
    // pass.
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(run.Boxes().size(), 1u) << DescribeBoxes(run.Boxes());
}

// text is a pointer to a member of LanguageTexts, so the table names a message and the test looks
// it up in the texts of the user's language.
struct RefusalCase {
    const char* name;
    Machine machine;
    const wchar_t* LanguageTexts::*text;
};

// Starts from the default Machine and applies one change, so each case differs from a patchable
// machine in a single respect. The lambdas must capture nothing, or they would not convert to a
// function pointer.
Machine With(void (*change)(Machine&)) {
    Machine m;
    change(m);
    return m;
}

// Two pairs of cases pin down the limits of a check. A product without a Version must be refused
// like one that is absent, and version 0x200 like 0x102, so a test for equality with 0x102 would
// not be enough.
TEST(Refusal, EachStartUpCheckRefusesWithItsMessage) {
    const LanguageTexts& t = TextsForUserLanguage();
    const RefusalCase cases[] = {
        {"not installed", With([](Machine& m) { m.installed = false; }),
         &LanguageTexts::notInstalled},
        {"no Version", With([](Machine& m) { m.withVersion = false; }),
         &LanguageTexts::notInstalled},
        {"already patched", With([](Machine& m) { m.version = 0x102; }),
         &LanguageTexts::alreadyPatched},
        {"a later version", With([](Machine& m) { m.version = 0x200; }),
         &LanguageTexts::alreadyPatched},
        {"wrong edition", With([](Machine& m) { m.sku = L"EMBER_US"; }), &LanguageTexts::wrongSku},
        {"no edition", With([](Machine& m) { m.sku = nullptr; }), &LanguageTexts::wrongSku},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        ASSERT_TRUE(PrepareMachine(c.machine, &why)) << why;
        // Taken after the machine is prepared and before the setup starts, so that the preparation
        // does not count as a change.
        MachineSnapshot before = TakeMachineSnapshot();
        SetupRun run;
        ASSERT_TRUE(run.Start());
        ExpectRefusal(run, t.*c.text);
        ExpectMachineUnchanged(before);
    }
}

TEST(Refusal, GameRunning) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    MachineSnapshot before = TakeMachineSnapshot();
    // The game holds its mutex while it runs.
    HANDLE game = CreateMutexW(nullptr, FALSE, L"EmberIsleGameMutex");
    ASSERT_NE(game, nullptr);
    {
        SetupRun run;
        ASSERT_TRUE(run.Start());
        ExpectRefusal(run, t.gameRunning);
    }
    CloseHandle(game);
    ExpectMachineUnchanged(before);
}

TEST(Refusal, SecondSetupWhileTheFirstRuns) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    SetupRun first;
    ASSERT_TRUE(first.Start());
    // Waiting for the first wizard makes sure that the first setup is well under way before the
    // second starts.
    ASSERT_NE(first.WaitForHost(), nullptr);
    {
        SetupRun second;
        ASSERT_TRUE(second.Start());
        // The window checks go by the second run's process id, so the first run's wizard, still on
        // screen, does not count as one shown behind the refusal.
        ExpectRefusal(second, t.setupRunning);
    }
    // The first is not disturbed: its wizard is there and quits as usual.
    ASSERT_TRUE(first.Running());
    EXPECT_NE(first.WaitForPage(IDC_LICENSE_ACCEPT), nullptr);
    ASSERT_TRUE(first.PressHostButton(IDC_HOST_CLOSE));
    SeenBox quit;
    ASSERT_TRUE(first.AnswerBox(IDYES, &quit));
    EXPECT_EQ(quit.text, t.quit);
    DWORD code = 99;
    ASSERT_TRUE(first.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
}

// Windows 2000 reports version 5.0 and Windows XP 5.1, so the minor number matters. The size field
// must be set before the call; if the call fails, the zeroed fields give false.
bool IsWindows2000() {
    OSVERSIONINFOW v = {};
    v.dwOSVersionInfoSize = sizeof(v);
    GetVersionExW(&v);
    return v.dwMajorVersion == 5 && v.dwMinorVersion == 0;
}

// The script asks for Windows XP; on Windows 2000 the person may go on.
TEST(Platform, Windows2000IsAskedAboutAndMayGoOn) {
    if (!IsWindows2000()) GTEST_SKIP() << "needs a prefix that reports Windows 2000";
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    {
        SCOPED_TRACE("No");
        ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
        MachineSnapshot before = TakeMachineSnapshot();
        SetupRun run;
        ASSERT_TRUE(run.Start());
        ExpectRefusal(run, t.osError, IDNO);
        // Guards the index below, since a failure inside ExpectRefusal does not end this test.
        ASSERT_FALSE(run.Boxes().empty());
        EXPECT_TRUE(run.Boxes()[0].HasButton(IDYES));
        ExpectMachineUnchanged(before);
    }
    {
        SCOPED_TRACE("Yes");
        // Prepared afresh, so this run does not depend on what the one above left behind.
        ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
        SetupRun run;
        ASSERT_TRUE(run.Start());
        SeenBox box;
        ASSERT_TRUE(run.AnswerBox(IDYES, &box));
        EXPECT_EQ(box.text, t.osError);
        // After Yes the run must be the ordinary one, up to the completion message and a fully
        // patched machine.
        ASSERT_NE(run.GoToCopyPage(), nullptr);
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
}

}  // namespace

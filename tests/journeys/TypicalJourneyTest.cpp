// The typical patch as a person runs it: licence accepted, information page,
// copy with progress and slides, completion message; then the machine.
#include <gtest/gtest.h>

#include "HostSide.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "PatchChecks.h"
#include "UiDriver.h"
#include "res/ResourceIds.h"

namespace {

// mediaCenter goes both into the machine's preparation and into the expectation, so the two cannot
// disagree.
struct TypicalCase {
    const char* name;
    bool mediaCenter;
};

// Walks the pages step by step instead of using GoToInfoPage, so that the captions, button states
// and texts can be checked on the way. Each case prepares the machine again, because the previous
// one left it patched.
TEST(TypicalPatch, InstallsOverTheInstalledGame) {
    const LanguageTexts& t = TextsForUserLanguage();
    for (const TypicalCase& c :
         {TypicalCase{"without Media Center", false}, TypicalCase{"with Media Center", true}}) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.mediaCenter = c.mediaCenter;
        std::string why;
        ASSERT_TRUE(PrepareMachine(machine, &why)) << why;

        SetupRun run;
        ASSERT_TRUE(run.Start());
        HWND host = run.WaitForHost();
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(ui::Text(host), t.caption);
        EXPECT_EQ(ui::Text(run.HostButton(IDC_HOST_NEXT)), t.next);

        // The licence keeps Next disabled until it is accepted.
        HWND licence = run.WaitForPage(IDC_LICENSE_ACCEPT);
        ASSERT_NE(licence, nullptr);
        EXPECT_FALSE(ui::IsEnabled(run.HostButton(IDC_HOST_NEXT)));
        // Decline is the initial choice, so accepting takes a deliberate click.
        EXPECT_TRUE(ui::IsChecked(ui::FindControl(licence, IDC_LICENSE_DECLINE)));
        EXPECT_EQ(ui::Text(ui::FindControl(licence, IDC_LICENSE_ACCEPT)), t.agree);
        ui::ClickReal(ui::FindControl(licence, IDC_LICENSE_ACCEPT));
        ASSERT_TRUE(run.PressHostButton(IDC_HOST_NEXT));

        HWND info = run.WaitForPage(IDC_INFO_TEXT1);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(ui::Text(ui::FindControl(info, IDC_INFO_TEXT1)), t.info1);
        // Taken before the press, so the figure includes leaving the page and, at the other end,
        // answering the box. It is only printed; the limit that can fail the test is the 60000 ms
        // wait.
        DWORD copyStart = GetTickCount();
        ASSERT_TRUE(run.PressHostButton(IDC_HOST_NEXT));

        // The completion message ends the run, with exit code 0.
        SeenBox end;
        ASSERT_TRUE(run.AnswerBox(IDOK, &end, 60000));
        DWORD copyMs = GetTickCount() - copyStart;
        DWORD code = 99;
        ASSERT_TRUE(run.WaitForExit(20000, &code));
        EXPECT_EQ(code, 0u);
        std::vector<SeenBox> boxes = run.Boxes();
        // Exactly one box means that no question or error came up along the way. It has to be an
        // ASSERT, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1u) << DescribeBoxes(boxes);
        EXPECT_EQ(boxes[0].caption, t.caption);
        EXPECT_EQ(boxes[0].text, t.installEnd);
        // A single button means that the completion is a notice and offers no choice.
        EXPECT_EQ(boxes[0].buttons.size(), 1u);
        printf("[ figures  ] %s: Next on the information page to the completion message: %lu ms\n",
               c.name, copyMs);

        PatchExpectation e;
        e.texts = &t;
        e.mediaCenter = c.mediaCenter;
        ExpectPatchInstalled(e);
    }
}

}  // namespace

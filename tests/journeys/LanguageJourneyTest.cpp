// The language a person gets: from the command line, from their Windows
// settings (the locale matrix runs the other journeys under de_DE and
// ja_JP), and from the installed product, which wins over both.
#include <gtest/gtest.h>

#include "HostSide.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "PatchChecks.h"
#include "UiDriver.h"
#include "res/ResourceIds.h"

namespace {

// The host, the licence and the information page read back, then a quit.
void ExpectWizardSpeaks(SetupRun& run, const LanguageTexts& t) {
    HWND host = run.WaitForHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(ui::Text(host), t.caption);
    EXPECT_EQ(ui::Text(run.HostButton(IDC_HOST_NEXT)), t.next);
    HWND licence = run.WaitForPage(IDC_LICENSE_ACCEPT);
    ASSERT_NE(licence, nullptr);
    EXPECT_EQ(ui::Text(ui::FindControl(licence, IDC_LICENSE_ACCEPT)), t.agree);
    HWND info = run.GoToInfoPage();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ui::Text(ui::FindControl(info, IDC_INFO_TEXT1)), t.info1);
}

struct OptionCase {
    const wchar_t* args;
    const LanguageTexts* texts;  // null: the user's language
};

TEST(Language, TheOptionPicksALanguageByItsPosition) {
    const OptionCase cases[] = {
        {L"-language=1", &GermanTexts()},
        {L"-LANGUAGE=2", &JapaneseTexts()},
        {L"-language=0", &EnglishTexts()},
        {L"-language=99", nullptr},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(Utf8(c.args));
        const LanguageTexts& t = c.texts ? *c.texts : TextsForUserLanguage();
        std::string why;
        ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
        SetupRun run;
        ASSERT_TRUE(run.Start(c.args));
        ExpectWizardSpeaks(run, t);
        ASSERT_TRUE(run.PressHostButton(IDC_HOST_CLOSE));
        SeenBox quit;
        ASSERT_TRUE(run.AnswerBox(IDYES, &quit));
        EXPECT_EQ(quit.caption, t.caption);
        EXPECT_EQ(quit.text, t.quit);
        DWORD code = 99;
        ASSERT_TRUE(run.WaitForExit(20000, &code));
        EXPECT_EQ(code, 0u);
    }
}

// Installed in Japanese: every text is Japanese from the first page on,
// whatever the command line asks for; the Japanese edition gets its fonts.
TEST(Language, AnInstalledJapaneseProductSwitchesEveryText) {
    const LanguageTexts& t = JapaneseTexts();
    Machine machine;
    machine.language = 17;
    machine.sku = L"EMBER_JP";
    std::string why;
    ASSERT_TRUE(PrepareMachine(machine, &why)) << why;
    SetupRun run;
    ASSERT_TRUE(run.Start(L"-language=1"));
    ExpectWizardSpeaks(run, t);
    run.Shot("japanese-info");
    ASSERT_NE(run.StartCopy(), nullptr);
    SeenBox end;
    ASSERT_TRUE(run.AnswerBox(IDOK, &end, 60000));
    EXPECT_EQ(end.caption, t.caption);
    EXPECT_EQ(end.text, t.installEnd);
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
    PatchExpectation e;
    e.texts = &t;
    e.japaneseEdition = true;
    ExpectPatchInstalled(e);
}

}  // namespace

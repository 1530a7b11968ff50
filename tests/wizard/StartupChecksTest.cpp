// The start-up checks of the real wizard host, each refusal as the user
// sees it (text, caption, buttons, default button, icon), in a child
// process over an installed product in the registry.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiDriver.h"
#include "WizardTestSupport.h"

namespace {

// Runs the wizard as a child process over a product entry in the registry and checks how its
// start-up checks end: with one message box and a quiet exit, or with the first page on screen.
// The fixture writes a good product; a test case copies it, spoils or changes a value, writes it
// back and only then starts the child. The run is then handed to ExpectRefusal or
// ExpectWizardShown, which also wait for the child to exit. With ORVANE_WINVER_XP defined, just
// the Windows version question is compiled; without it, the other tests are.
const wchar_t* kExitSetup = L"Exit Setup";
// The icon a box shows cannot be read from another process under Wine
// (its handle and bits are the process's own), so the table names it for
// the reader only.
const LPCWSTR kIconError = MAKEINTRESOURCEW(32513);
const LPCWSTR kIconExclamation = MAKEINTRESOURCEW(32515);
const LPCWSTR kIconInformation = MAKEINTRESOURCEW(32516);

// With a null text the other fields are not read, so a silent refusal can leave them zero.
struct Expected {
    const wchar_t* text;  // null: no box at all
    UINT buttons;         // MB_OK or MB_YESNO
    int defaultButton;
    LPCWSTR icon;  // IDI_...
};

// What a refused run leaves: its one box, exit code 0, the host never shown.
void ExpectRefusal(WizardRun& run, const Expected& e) {
    // Starts at 1 so that a code left unwritten cannot pass for the expected 0. The child returns
    // 2 or 3 when it cannot load its archives or script, so 0 also shows that it got as far as its
    // message loop.
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
    // The child writes its report after the message loop, so this has to come after WaitForExit.
    // Exit code 0 alone does not tell a refusal from a wizard that the user quit; "aborted" does.
    EXPECT_EQ(run.Report()["aborted"], "1");
    std::vector<SeenBox> boxes = run.Boxes().Seen();
    if (!e.text) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    // Fatal on purpose: with no box recorded, boxes[0] below would read past the end of an empty
    // vector.
    ASSERT_EQ(boxes.size(), 1u);
    const SeenBox& box = boxes[0];
    EXPECT_EQ(box.text, e.text);
    EXPECT_EQ(box.caption, kExitSetup);
    EXPECT_EQ(box.ownerClass, L"OrvaneTestMain");
    // MB_OK is 0, so it can be recognised by equality but not by a bit test.
    if (e.buttons == MB_OK) {
        ASSERT_EQ(box.buttons.size(), 1u);
        EXPECT_EQ(box.buttons[0].id, IDOK);
    } else {
        // The count matters as well as the two ids: a box that also offered Cancel would pass the
        // HasButton line alone.
        EXPECT_EQ(box.buttons.size(), 2u);
        EXPECT_TRUE(box.HasButton(IDYES) && box.HasButton(IDNO));
    }
    EXPECT_EQ(box.defaultButton, e.defaultButton);
}

// A run that passed: the host shows its first page; then it is quit.
void ExpectWizardShown(WizardRun& run, Page first) {
    HWND host = run.WaitForHost();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(run.WaitForPage(first)) << PageName(run.CurrentPageKind());
    // A question may have been answered before the page appeared, so the wait below counts from
    // here. On XP with "VISTA" and Yes, one box is already recorded and the quit question is the
    // second.
    size_t before = run.Boxes().Seen().size();
    // The answer is queued before the command that raises the question, so that it is ready when
    // the box opens.
    run.Boxes().Expect(IDYES);
    // Posted rather than sent: SendMessage would not return until the handler had finished, and
    // the handler waits for an answer to its box. 1008 is the host's cancel button.
    PostMessageW(host, WM_COMMAND, 1008, 0);
    ASSERT_TRUE(run.Boxes().WaitForBoxes(before + 1));
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
}

// Builds a whole setup script around two pieces. Both are pasted in unescaped: platform ends up
// inside an attribute value, and types must be complete InstallType elements. The default type is
// "Full", so types normally supplies one of that name.
std::string ScriptWith(const std::string& platform, const std::string& types) {
    return R"X(<OrvaneSetup>
  <Languages Default="English"><Language Name="English" ID="9" SKUID="GOLD"/></Languages>
  <Version ProductName="Wizard Game" ProductVersion="1.1"/>
  <Setup LanguageSelectBitmap="lang.bmp" PathBitmap="path.bmp" InstallEndBitmap="end.bmp" Mutex="OrvaneWizardTestSetup"/>
  <InstallTypes Default="Full">)X" +
           types + R"X(</InstallTypes>
  <Install InstallFolder="\Wizard Game" StartMenuFolder="Wizard" SaveGameFolder="Saves" DesktopShortcutName="Wizard Game" CompanyRegkey="Orvane Wizard Studio" ProductRegkey="Wizard Game" MinPlatformVersion=")X" +
           platform +
           R"X(" GameExeName="game.exe" GameMutex="OrvaneWizardTestGame" UninstallExe="uninst.exe" DXInstall="dx.exe" NumDisks="1"><Files><File Source="readme.txt"/></Files></Install>
</OrvaneSetup>)X";
}
// The X delimiter is needed because the text itself contains a closing parenthesis followed by a
// quote, which would end a plain raw string.
const std::string kFullType = R"X(<InstallType Name="Full" Description="Full (%s MB)"/>)X";

class StartupChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = MakeScratchFolder(L"startup");
        // Points into base_'s own buffer, so base_ must not be changed while product_ or a copy of
        // it is in use.
        product_.installPath = base_.c_str();
        SetInstalledProduct(product_);
    }
    // GoogleTest calls this even when a fatal assertion has ended the test body, so a failed case
    // does not leave its product behind for the next test.
    void TearDown() override {
        RemoveInstalledProduct();
        RemoveTree(base_);
    }
    // Writes the script into the scratch folder and returns the option with a leading space, ready
    // to append to other arguments. The quotes enclose the whole option, so a folder with spaces
    // still arrives as one argument. A second call overwrites the same file.
    std::wstring ScriptArg(const std::string& xml) {
        std::wstring path = base_ + L"\\setup.xml";
        EXPECT_TRUE(WriteFileBytes(path, xml));
        return L" \"--script=" + path + L"\"";
    }
    std::wstring base_;
    InstalledProduct product_;
};

#ifdef ORVANE_WINVER_XP
TEST_F(StartupChecksTest, TheWindowsVersionQuestionOnXp) {
    struct Case {
        const char* platform;
        bool asks;
        // 0 means that no question is expected and no answer is queued; IDYES and IDNO are both
        // nonzero.
        int answer;
    } cases[] = {
        {"WINXP", false, 0},   {"Win2000", false, 0},  {"5.1", false, 0},
        {"VISTA", true, IDNO}, {"VISTA", true, IDYES}, {"five", true, IDNO},
    };
    // "five" is not a version, yet it is expected to raise the same question as a Windows that is
    // too new, rather than pass unnoticed.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + (c.answer == IDYES ? " Yes" : ""));
        WizardRun run(L"--language=9" + ScriptArg(ScriptWith(c.platform, kFullType)));
        if (c.answer) run.Boxes().Expect(c.answer);
        if (!c.asks || c.answer == IDYES) {
            ExpectWizardShown(run, Page::kLicense);
            std::vector<SeenBox> boxes = run.Boxes().Seen();
            // The quit question from ExpectWizardShown is counted too: 1 is that question alone, 2
            // is the version question followed by it.
            ASSERT_EQ(boxes.size(), c.asks ? 2u : 1u);
            if (c.asks) {
                EXPECT_EQ(
                    boxes[0].text,
                    L"This Windows is older than the game needs; see readme.txt. Install anyway?");
                EXPECT_EQ(boxes[0].defaultButton, IDNO);
            }
        } else {
            ExpectRefusal(run, {L"This Windows is older than the game needs; see readme.txt. "
                                L"Install anyway?",
                                MB_YESNO, IDNO, kIconExclamation});
        }
    }
}
#else
TEST_F(StartupChecksTest, EachRefusalShowsItsMessage) {
    struct Case {
        const char* what;
        // Null leaves the fixture's product as it is.
        std::function<void(InstalledProduct&)> product;
        std::wstring args;
        Expected expected;
        const wchar_t* mutex;  // held by this process during the run
    } cases[] = {
        {"a second setup",
         nullptr,
         L"",
         {L"Setup is already running.", MB_OK, IDOK, kIconError},
         L"OrvaneWizardTestSetup"},
        {"the game running",
         nullptr,
         L"",
         {L"Please close the game first.", MB_OK, IDOK, kIconError},
         L"OrvaneWizardTestGame"},
        {"no SSE",
         nullptr,
         L" --faulting-sse",
         {L"Your processor has no SSE; see readme.txt.", MB_OK, IDOK, kIconError},
         nullptr},
        {"no MMX",
         nullptr,
         L" --faulting-mmx",
         {L"Your processor has no MMX; see readme.txt.", MB_OK, IDOK, kIconError},
         nullptr},
        {"no key",
         [](InstalledProduct& p) { p.key = false; },
         L"",
         {L"The game is not installed.", MB_OK, IDOK, kIconError},
         nullptr},
        {"no Version",
         [](InstalledProduct& p) { p.hasVersion = false; },
         L"",
         {L"The game is not installed.", MB_OK, IDOK, kIconError},
         nullptr},
        {"InstallPath only",
         [](InstalledProduct& p) {
             // Both values are missing here, and the answer is still "not installed". Without the
             // edition alone, it is the edition message, so the missing Version has to be noticed
             // first.
             p.hasVersion = false;
             p.sku = nullptr;
         },
         L"",
         {L"The game is not installed.", MB_OK, IDOK, kIconError},
         nullptr},
        {"no InstallPath",
         [](InstalledProduct& p) { p.installPath = nullptr; },
         L"",
         {L"The game is not installed.", MB_OK, IDOK, kIconError},
         nullptr},
        {"already at 1.1",
         [](InstalledProduct& p) { p.version = 0x0101; },
         L"",
         {L"This update is already installed.", MB_OK, IDOK, kIconInformation},
         nullptr},
        {"a newer one",
         [](InstalledProduct& p) { p.version = 0x0200; },
         L"",
         {L"This update is already installed.", MB_OK, IDOK, kIconInformation},
         nullptr},
        {"another edition",
         [](InstalledProduct& p) { p.sku = L"BRONZE"; },
         L"",
         {L"This update is not for your edition.", MB_OK, IDOK, kIconError},
         nullptr},
        {"no edition",
         [](InstalledProduct& p) { p.sku = nullptr; },
         L"",
         {L"This update is not for your edition.", MB_OK, IDOK, kIconError},
         nullptr},
    };
    // The high byte of a version is the major number and the low byte the minor: 0x0101 is 1.1,
    // equal to the update, and 0x0200 is 2.0, above it. Both are refused with the same message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy, so that one case's change does not carry over into the next.
        InstalledProduct product = product_;
        // Calling an empty std::function throws, hence the test.
        if (c.product) c.product(product);
        SetInstalledProduct(product);
        // Created without taking ownership: the refusal has to follow from the name existing, not
        // from someone holding the lock.
        HANDLE mutex = c.mutex ? CreateMutexW(nullptr, FALSE, c.mutex) : nullptr;
        {
            // The inner block destroys the run before the mutex is closed, so the name exists for
            // the child's whole life.
            WizardRun run(L"--language=9" + c.args);
            ExpectRefusal(run, c.expected);
        }
        if (mutex) CloseHandle(mutex);
    }
}

TEST_F(StartupChecksTest, AnInstallTypeWithoutNameEndsTheSetupSilently) {
    WizardRun run(L"--language=9" +
                  ScriptArg(ScriptWith("WIN2000", R"(<InstallType Description="Full"/>)")));
    // Only the null text counts: no box, but still exit code 0 and "aborted=1".
    ExpectRefusal(run, {nullptr, 0, 0, nullptr});
}

// The counterpart of the refusals: 0x0100 is below the update's 1.1, and "gold" has to match the
// script's "GOLD" whatever the case.
TEST_F(StartupChecksTest, PassingProductsShowTheFirstPage) {
    struct Case {
        const char* what;
        std::function<void(InstalledProduct&)> product;
    } cases[] = {
        {"installed 1.0 under 1.1", [](InstalledProduct& p) { p.version = 0x0100; }},
        {"the edition in another case", [](InstalledProduct& p) { p.sku = L"gold"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledProduct product = product_;
        c.product(product);
        SetInstalledProduct(product);
        WizardRun run(L"--language=9");
        ExpectWizardShown(run, Page::kLicense);
    }
}

// The product's language 12 has to win over --language=9, which the child applies before the host
// is created.
TEST_F(StartupChecksTest, TheInstalledLanguageSpeaksBeforeTheFirstPage) {
    InstalledProduct product = product_;
    product.hasLanguage = true;
    product.language = 12;
    SetInstalledProduct(product);
    WizardRun run(L"--language=9");
    HWND host = run.WaitForHost();
    ASSERT_NE(host, nullptr);
    // French has no licence: the information page comes first, in French.
    ASSERT_TRUE(run.WaitForPage(Page::kInfo));
    EXPECT_EQ(ui::Text(host), L"Installation de Wizard Game");
    EXPECT_EQ(ui::Text(run.Button(1008)), L"Annuler");
    EXPECT_EQ(ui::Text(run.Button(1007)), L"Suivant");
    EXPECT_EQ(ui::Text(GetDlgItem(run.CurrentPage(), 1020)), L"Welcome to the update. [fr]");
    run.Boxes().Expect(IDYES);
    PostMessageW(host, WM_COMMAND, 1008, 0);
    // An absolute count is enough here, since no box is expected before the quit question.
    ASSERT_TRUE(run.Boxes().WaitForBoxes(1));
    EXPECT_EQ(run.Boxes().Seen()[0].caption, L"Quitter l'installation");
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(run.Report()["language"], "12");
}
#endif

}  // namespace

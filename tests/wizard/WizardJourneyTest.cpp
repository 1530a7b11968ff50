// Whole runs of the real wizard in a child process, pressed with real
// input as a person would: the licence, the information page, the copy
// with its progress, the completion message; a quit during the copy,
// answered No and Yes; the free-space refusal.
#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "PayloadDamage.h"
#include "UiDriver.h"
#include "WizardTestSupport.h"

namespace {

// Presses the wizard's controls in a child process and checks what the user sees and what is left
// on disc. The fixture gives each test a fresh game folder and registry key, while one large
// source file is written once and shared by the suite. A WizardRun starts the child; the test
// waits for the host window, then for each page, and acts only when that page is up. Where timing
// matters, a Hold keeps the install thread waiting until the test has done its part. Message boxes
// are checked through the run's watcher, which must know a special answer before the box is
// brought up.
constexpr DWORD kMiB = 1048576;

const wchar_t* kCompletion = L"The installation is complete.";
const wchar_t* kExitSetup = L"Exit Setup";
const wchar_t* kQuit = L"Do you really want to quit the setup?";

// A linear congruential generator: the unsigned arithmetic wraps at 2^32, and the top byte is
// taken because the low bits of such a generator repeat after short periods. The same size and
// seed give the same bytes on every call.
std::string Pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned v = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        v = v * 1103515245u + 12345u;
        bytes[i] = char(v >> 24);
    }
    return bytes;
}

// A big file on disc written in 1 MiB pieces, so that the copy takes a
// while and the test can act during it.
bool WriteBigFile(const std::wstring& path, DWORD mib) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string chunk = Pattern(kMiB, 3);
    bool ok = true;
    for (DWORD i = 0; i < mib && ok; ++i) {
        DWORD written = 0;
        // The pieces differ only in this first byte, which comes round again after 256 of them:
        // piece 256 starts like piece 0.
        chunk[0] = char(i);
        // A short write counts as a failure and ends the loop; the handle is closed either way.
        ok = WriteFile(file, chunk.data(), kMiB, &written, nullptr) && written == kMiB;
    }
    CloseHandle(file);
    return ok;
}

// The product's script with the files of one test.
std::string Script(const std::string& files, const std::string& typeAttributes = "",
                   const std::string& extra = "") {
    // The delimiter X is needed because the text itself contains a bracket followed by a quote,
    // which would end a plain raw string. typeAttributes lands inside the open InstallType tag
    // right after a quote, so it must bring its own leading space. extra follows the Files
    // element, still within Install.
    return R"X(<OrvaneSetup>
  <Languages Default="English"><Language Name="English" ID="9" SKUID="GOLD"/></Languages>
  <Version ProductName="Wizard Game" ProductVersion="1.1"/>
  <Setup LanguageSelectBitmap="lang.bmp" PathBitmap="path.bmp" InstallEndBitmap="end.bmp" Mutex="OrvaneWizardTestSetup"/>
  <InstallTypes Default="Full"><InstallType Name="Full" Description="Full (%s MB)")X" +
           typeAttributes + R"X(/></InstallTypes>
  <Install InstallFolder="\Wizard Game" StartMenuFolder="Wizard" SaveGameFolder="Saves" DesktopShortcutName="Wizard Game" CompanyRegkey="Orvane Wizard Studio" ProductRegkey="Wizard Game" MinPlatformVersion="WIN2000" GameExeName="game.exe" GameMutex="OrvaneWizardTestGame" UninstallExe="uninst.exe" DXInstall="dx.exe" NumDisks="1">
    <Files>)X" +
           files + R"X(</Files>)X" + extra + R"X(
  </Install>
</OrvaneSetup>)X";
}

// Reads the size from the directory data, so a file of a gigabyte need not be loaded. A missing
// file gives 0, the same as an empty one.
uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// One big source for the whole program: copying it takes long enough for a
// click during the copy.
constexpr DWORD kBigMiB = 1024;
std::wstring g_BigFolder;
std::wstring g_Big;

// The event that lets a held part of the child go: its install thread
// (--hold-install), or the check of its payload (--hold-archive-check).
class Hold {
public:
    explicit Hold(const wchar_t* option = L"--hold-install=") : option_(option) {
        static int n = 0;
        name_ = L"OrvaneWizardHold-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++n);
        event_ = CreateEventW(nullptr, TRUE, FALSE, name_.c_str());
    }
    // No child waits for ever on a test that stopped early.
    ~Hold() {
        SetEvent(event_);
        CloseHandle(event_);
    }
    std::wstring Arg() const { return L" " + option_ + name_; }
    void Release() { SetEvent(event_); }

private:
    std::wstring option_, name_;
    HANDLE event_;
};

// From the licence page to the copy page with real input: the licence
// accepted, Next on it and on the information page (or only to that page).
// A click that a loaded machine lost is given again while nothing changed,
// as a person would.
bool AcceptTheLicenceAndStartTheCopy(WizardRun& run, Page last = Page::kCopy) {
    constexpr int kTries = 3;
    bool accepted = false;
    for (int i = 0; i < kTries && !accepted; ++i) {
        ui::ClickReal(GetDlgItem(run.CurrentPage(), 1035));
        accepted = ui::WaitUntil([&] { return ui::IsEnabled(run.Button(1007)); }, 3000);
    }
    if (!accepted) return false;
    for (Page next : {Page::kInfo, Page::kCopy}) {
        if (next > last) break;
        bool moved = false;
        for (int i = 0; i < kTries && !moved; ++i) {
            ui::ClickReal(run.Button(1007));
            moved = run.WaitForPage(next, 7000);
        }
        if (!moved) return false;
    }
    return true;
}

class WizardJourneyTest : public ::testing::Test {
protected:
    // Runs once before the first test: writing 1024 pieces of 1 MiB, 1073741824 bytes, for every
    // test would cost far too much time.
    static void SetUpTestSuite() {
        g_BigFolder = MakeScratchFolder(L"big");
        g_Big = g_BigFolder + L"\\big.bin";
        ASSERT_TRUE(WriteBigFile(g_Big, kBigMiB));
    }
    static void TearDownTestSuite() { RemoveTree(g_BigFolder); }

    void SetUp() override {
        base_ = MakeScratchFolder(L"journey");
        game_ = base_ + L"\\Game";
        CreateDirectoryW(game_.c_str(), nullptr);
        // What the installed product already has: kept, or put back.
        ASSERT_TRUE(WriteFileBytes(game_ + L"\\keep.txt", "kept as it was"));
        // These 12 bytes are what an install replaces and a confirmed quit has to bring back; the
        // scripts written here never name keep.txt.
        ASSERT_TRUE(WriteFileBytes(game_ + L"\\data1.bin", "the old data"));
        ResetProduct();
    }
    // A completed install writes its own version into the key.
    void ResetProduct() {
        // The other fields keep their defaults, so the key holds version 0x0100 and SKU GOLD but
        // no language. SetInstalledProduct deletes the old key first, which also clears values a
        // finished install added.
        InstalledProduct product;
        product.installPath = game_.c_str();
        SetInstalledProduct(product);
    }
    void TearDown() override {
        // The key lies outside the scratch folder, so removing the folder would not take it along.
        RemoveInstalledProduct();
        RemoveTree(base_);
    }

    std::wstring WriteScript(const std::string& xml) {
        std::wstring path = base_ + L"\\setup.xml";
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a string.
        EXPECT_TRUE(WriteFileBytes(path, xml));
        // The quotes go round the whole argument, so a scratch path with spaces still reaches the
        // child as one argument.
        return L"\"--script=" + path + L"\"";
    }

    std::wstring base_, game_;
};

TEST_F(WizardJourneyTest, AcceptsTheLicenceAndInstallsToTheCompletionMessage) {
    WizardRun run(L"");
    ASSERT_TRUE(run.Started());
    HWND host = run.WaitForHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(run.WaitForPage(Page::kLicense));
    EXPECT_EQ(ui::Text(host), L"Wizard Game Setup");
    // The navigation buttons are children of the host: 1006 is Back, 1007 Next, 1008 Cancel and
    // 1009 Finish. Controls such as 1035 and 1036 belong to the page and are looked up there.
    EXPECT_EQ(ui::Text(run.Button(1008)), L"Cancel");
    EXPECT_EQ(ui::Text(run.Button(1007)), L"Next");

    HWND page = run.CurrentPage();
    HWND accept = GetDlgItem(page, 1035), decline = GetDlgItem(page, 1036);
    std::wstring licence = ui::Text(GetDlgItem(page, 1041));
    // A byte order mark carried over from the licence file would move the heading to position 1.
    EXPECT_EQ(licence.find(L"Licence agreement"), 0u) << "no mark in front of the text";
    EXPECT_NE(licence.find(L"You may play this game."), std::wstring::npos);
    EXPECT_TRUE(ui::IsChecked(decline));
    EXPECT_FALSE(ui::IsEnabled(run.Button(1007)));
    EXPECT_FALSE(ui::IsEnabled(run.Button(1006)));
    EXPECT_TRUE(ui::IsEnabled(run.Button(1008)));

    // Next follows the two buttons at once; Back and Close stay.
    struct Step {
        HWND button;
        // The order ends on accept, because the test goes on by pressing Next.
        bool next;
    } steps[] = {{accept, true}, {decline, false}, {accept, true}};
    for (const Step& s : steps) {
        ui::ClickReal(s.button);
        // Real input is handled by the child in its own time, so the state is polled and not read
        // straight after the click.
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(run.Button(1007)) == s.next; }, 3000));
        EXPECT_FALSE(ui::IsEnabled(run.Button(1006)));
        EXPECT_TRUE(ui::IsEnabled(run.Button(1008)));
    }

    // Back on the first page changes nothing, even when it arrives.
    PostMessageW(host, WM_COMMAND, 1006, 0);
    // The message is only posted, and a command that is ignored leaves no sign to wait for; a
    // fixed pause gives the host time to handle it before the check.
    Sleep(200);
    EXPECT_EQ(run.CurrentPageKind(), Page::kLicense);

    ui::ClickReal(run.Button(1007));
    ASSERT_TRUE(run.WaitForPage(Page::kInfo));
    EXPECT_FALSE(ui::IsEnabled(run.Button(1006)));
    EXPECT_TRUE(ui::IsEnabled(run.Button(1007)));
    HWND info = run.CurrentPage();
    EXPECT_EQ(ui::Text(GetDlgItem(info, 1020)), L"Welcome to the update.");
    EXPECT_FALSE(ui::IsVisible(GetDlgItem(info, 1090)));
    EXPECT_FALSE(ui::IsVisible(GetDlgItem(info, 1089)));

    // Enter presses the default button: Next, and the easy install goes
    // straight on to the copy.
    ui::PressKeyReal(run.Button(1007), VK_RETURN);
    ASSERT_TRUE(run.Boxes().WaitForBoxes(1, 30000));
    SeenBox done = run.Boxes().Seen()[0];
    EXPECT_EQ(done.text, kCompletion);
    EXPECT_EQ(done.caption, kExitSetup);
    ASSERT_EQ(done.buttons.size(), 1u);
    EXPECT_EQ(done.buttons[0].id, IDOK);
    // The completion box is owned by a window of another class than the wizard's host, whose class
    // is #32770. The quit question, in contrast, is owned by the host.
    EXPECT_EQ(done.ownerClass, L"OrvaneTestMain");

    // Starts at 1 so that a code that was never filled in cannot pass for success.
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(10000, &code));
    EXPECT_EQ(code, 0u);
    // Counted again after the exit, to catch a second box that came up after the first was seen.
    EXPECT_EQ(run.Boxes().Seen().size(), 1u);
    // The report is read only after the child has ended, when nothing more can be added to it.
    EXPECT_EQ(run.Report()["aborted"], "0");
    EXPECT_EQ(run.Report()["startgame"], "0");
    EXPECT_EQ(ReadFileBytes(game_ + L"\\readme.txt"), "Read me.\r\n");
    // The installed file is exactly 1 MiB, so its size alone shows that the old 12 bytes were
    // replaced.
    EXPECT_EQ(ReadFileBytes(game_ + L"\\data1.bin").size(), 1048576u);
    EXPECT_EQ(ReadFileBytes(game_ + L"\\keep.txt"), "kept as it was");
}

TEST_F(WizardJourneyTest, WithoutALicenceTheInformationPageComesFirstWithTheFocusOnNext) {
    // French has no licence text anywhere.
    WizardRun run(L"--language=12");
    HWND host = run.WaitForHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(run.WaitForPage(Page::kInfo));
    // Not on the host's first button, where the dialog manager would put it.
    HWND focus = nullptr;
    EXPECT_TRUE(ui::WaitUntil(
        [&] {
            GUITHREADINFO gui = {};
            // GetGUIThreadInfo fails unless the size is filled in. It is used because GetFocus
            // sees only the calling thread's windows, and the host belongs to another process.
            gui.cbSize = sizeof gui;
            GetGUIThreadInfo(GetWindowThreadProcessId(host, nullptr), &gui);
            // Kept outside the lambda so that a failure can print the id of the control that had
            // the focus at the last look.
            focus = gui.hwndFocus;
            return focus == run.Button(1007);
        },
        3000))
        << GetDlgCtrlID(focus);
    EXPECT_EQ(ui::Text(run.Button(1007)), L"Suivant");
    ui::PressKeyReal(run.Button(1007), VK_RETURN);
    ASSERT_TRUE(run.Boxes().WaitForBoxes(1, 30000));
    EXPECT_EQ(run.Boxes().Seen()[0].text, L"The installation is complete. [fr]");
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(10000, &code));
    EXPECT_EQ(code, 0u);
}

TEST_F(WizardJourneyTest, QuitDuringTheCopyPausesItAndYesRestoresTheFolder) {
    const std::wstring& big = g_Big;
    const std::string files = R"(<File Source="data1.bin" Target="data1.bin"/>)"
                              R"(<File Source=")" +
                              Narrow(big) + R"(" Target="big.bin"/>)";
    const auto before = ListFiles(game_);

    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        ResetProduct();
        Hold hold;
        WizardRun run(L"--language=9 " + WriteScript(Script(files)) + hold.Arg());
        ASSERT_NE(run.WaitForHost(), nullptr);
        ASSERT_TRUE(run.WaitForPage(Page::kLicense));
        ASSERT_TRUE(AcceptTheLicenceAndStartTheCopy(run));

        run.Boxes().Expect(answer);
        ui::ClickReal(run.Button(1008));
        ASSERT_TRUE(run.Boxes().WaitForBoxes(1, 10000));
        hold.Release();
        SeenBox quit = run.Boxes().Seen()[0];
        EXPECT_EQ(quit.text, kQuit);
        EXPECT_EQ(quit.caption, kExitSetup);
        EXPECT_EQ(quit.owner, run.Host());
        EXPECT_TRUE(quit.HasButton(IDYES) && quit.HasButton(IDNO));
        EXPECT_EQ(quit.defaultButton, IDNO);

        DWORD code = 1;
        if (answer == IDNO) {
            // It goes on to the end.
            ASSERT_TRUE(run.Boxes().WaitForBoxes(2, 60000));
            EXPECT_EQ(run.Boxes().Seen()[1].text, kCompletion);
            ASSERT_TRUE(run.WaitForExit(10000, &code));
            EXPECT_EQ(FileSize(game_ + L"\\big.bin"), uint64_t(kBigMiB) * kMiB);
            DeleteFileW((game_ + L"\\big.bin").c_str());
            WriteFileBytes(game_ + L"\\data1.bin", "the old data");
            DeleteFileW((game_ + L"\\readme.txt").c_str());
        } else {
            ASSERT_TRUE(run.WaitForExit(30000, &code));
            EXPECT_EQ(run.Boxes().Seen().size(), 1u) << "no completion message after a quit";
            EXPECT_EQ(ListFiles(game_), before);
        }
        EXPECT_EQ(code, 0u);
    }
}

TEST_F(WizardJourneyTest, TheQuestionHoldsTheCopyWhereItIs) {
    const std::wstring& big = g_Big;
    Hold hold;
    WizardRun run(
        L"--language=9 " +
        WriteScript(Script(R"(<File Source=")" + Narrow(big) + R"(" Target="big.bin"/>)")) +
        hold.Arg());
    ASSERT_NE(run.WaitForHost(), nullptr);
    ASSERT_TRUE(run.WaitForPage(Page::kLicense));
    ui::Click(GetDlgItem(run.CurrentPage(), 1035));
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(run.Button(1007)); }, 3000));
    ui::Click(run.Button(1007));
    ASSERT_TRUE(run.WaitForPage(Page::kInfo));
    ui::Click(run.Button(1007));
    ASSERT_TRUE(run.WaitForPage(Page::kCopy));
    HWND bar = GetDlgItem(run.CurrentPage(), 1013);

    // A box the watcher leaves open for a while: the position must stand.
    run.Boxes().Stop();
    // The run's watcher is stopped by now, so nothing answers this question and it stays open
    // until the test closes it itself.
    ui::Click(run.Button(1008));
    HWND box = nullptr;
    ASSERT_TRUE(ui::WaitUntil(
        [&] {
            // The host has the dialog class too, so it must be left out; another dialog of the
            // child is then the question.
            for (HWND top : ui::TopWindows(run.Pid()))
                if (top != run.Host() && ui::ClassName(top) == L"#32770") box = top;
            return box != nullptr;
        },
        5000));
    // Only the question holds the copy now.
    hold.Release();
    Sleep(300);  // progress already posted is shown
    int held = ui::ProgressPosition(bar);
    // Long enough for a copy that was still running to move the bar.
    Sleep(1500);
    EXPECT_EQ(ui::ProgressPosition(bar), held);
    EXPECT_LT(held, 4000);
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::ProgressPosition(bar) > held; }, 20000));
    DWORD code = 1;
    // The run's own watcher no longer works, and the child cannot end until its completion box is
    // answered. This one starts only after No was posted, so it plays no part in the question.
    MessageBoxWatcher completion(run.Pid());
    ASSERT_TRUE(run.WaitForExit(60000, &code));
    EXPECT_EQ(code, 0u);
}

// The quit boxes of the process, the host itself aside.
std::vector<HWND> QuitBoxes(WizardRun& run) {
    std::vector<HWND> boxes;
    for (HWND top : ui::TopWindows(run.Pid()))
        if (top != run.Host() && ui::ClassName(top) == L"#32770" && IsWindowVisible(top))
            boxes.push_back(top);
    return boxes;
}

// While the quit question is open, every other way of closing opens no
// second one (each would hold the copy with a pause of its own that no
// answer releases), and the one answer is honoured: No, No, then Yes in
// turn, and Yes after a pile of closes, both leave the folder as before.
TEST_F(WizardJourneyTest, CloseWhileTheQuestionIsOpenAsksNoSecondTime) {
    const std::string files = R"(<File Source="data1.bin" Target="data1.bin"/>)"
                              R"(<File Source=")" +
                              Narrow(g_Big) + R"(" Target="big.bin"/>)";
    const auto before = ListFiles(game_);
    struct Case {
        const char* what;
        std::vector<int> answers;
        bool pileOfCloses;
    };
    const Case cases[] = {{"closes while it asks, then Yes", {IDYES}, true},
                          {"No, No, then Yes", {IDNO, IDNO, IDYES}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProduct();
        Hold hold;
        WizardRun run(L"--language=9 " + WriteScript(Script(files)) + hold.Arg());
        ASSERT_NE(run.WaitForHost(), nullptr);
        ASSERT_TRUE(run.WaitForPage(Page::kLicense));
        ASSERT_TRUE(AcceptTheLicenceAndStartTheCopy(run));
        HWND copy = run.CurrentPage();
        run.Boxes().Stop();  // the boxes are answered by hand below

        for (size_t i = 0; i < c.answers.size(); ++i) {
            ui::ClickReal(run.Button(1008));
            ASSERT_TRUE(ui::WaitUntil([&] { return QuitBoxes(run).size() == 1; }, 10000)) << i;
            HWND box = QuitBoxes(run)[0];
            EXPECT_EQ(ReadMessageBox(box).text, kQuit);
            if (c.pileOfCloses) {
                // The host's title bar twice, another program's close to
                // the host and to the page, the Close command again. Each
                // is sent, so it has been handled when the call returns; a
                // second question would keep it from returning.
                const std::pair<HWND, std::pair<UINT, WPARAM>> closes[] = {
                    {run.Host(), {WM_SYSCOMMAND, SC_CLOSE}},
                    {run.Host(), {WM_SYSCOMMAND, SC_CLOSE}},
                    {run.Host(), {WM_CLOSE, 0}},
                    {copy, {WM_CLOSE, 0}},
                    {run.Host(), {WM_COMMAND, 1008}}};
                for (const auto& close : closes) {
                    DWORD_PTR result = 0;
                    EXPECT_NE(
                        SendMessageTimeoutW(close.first, close.second.first, close.second.second, 0,
                                            SMTO_NORMAL, 5000, &result),
                        0)
                        << "message " << close.second.first << " opened a second question";
                }
                EXPECT_EQ(QuitBoxes(run).size(), 1u) << "a second question";
                hold.Release();
            }
            ui::ClickReal(GetDlgItem(box, c.answers[i]));
            if (c.answers[i] == IDNO) {
                ASSERT_TRUE(ui::WaitUntil([&] { return QuitBoxes(run).empty(); }, 10000));
                EXPECT_EQ(run.CurrentPage(), copy);
            }
        }
        hold.Release();
        DWORD code = 1;
        ASSERT_TRUE(run.WaitForExit(30000, &code)) << "the run hung";
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(ListFiles(game_), before);
    }
}

TEST_F(WizardJourneyTest, CommandsForDisabledButtonsLeaveTheCopyPageAlone) {
    Hold hold;
    WizardRun run(L"--language=9" + hold.Arg());
    ASSERT_NE(run.WaitForHost(), nullptr);
    ASSERT_TRUE(run.WaitForPage(Page::kLicense));
    // Next, Back and Finish arriving on the licence page before it is
    // accepted change nothing either.
    for (int id : {1007, 1006, 1009}) PostMessageW(run.Host(), WM_COMMAND, id, 0);
    Sleep(300);
    ASSERT_EQ(run.CurrentPageKind(), Page::kLicense);
    ASSERT_TRUE(AcceptTheLicenceAndStartTheCopy(run));
    HWND copy = run.CurrentPage();
    for (int id : {1007, 1006, 1009}) PostMessageW(run.Host(), WM_COMMAND, id, 0);
    Sleep(500);
    EXPECT_EQ(run.CurrentPage(), copy);
    EXPECT_TRUE(run.Boxes().Seen().empty());
    hold.Release();
    ASSERT_TRUE(run.Boxes().WaitForBoxes(1, 30000));
    EXPECT_EQ(run.Boxes().Seen()[0].text, kCompletion);
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(10000, &code));
    EXPECT_EQ(ReadFileBytes(game_ + L"\\readme.txt"), "Read me.\r\n");
}

// Once the files are committed nothing can be undone: the Close command and
// the title bar's close (Alt+F4) ask nothing, and the completion follows.
TEST_F(WizardJourneyTest, CloseAndAltF4AskNothingOnceTheFilesAreCommitted) {
    // Many links keep the install thread in its registration steps.
    std::string links = "<Shortcuts>";
    for (int i = 0; i < 400; ++i)
        links += R"(<Shortcut LinkPath=")" + Narrow(base_) + R"(\links" LinkFile="L)" +
                 std::to_string(i) +
                 R"(.lnk" TargetPath="%var:install_path%" TargetFile="readme.txt"/>)";
    links += "</Shortcuts>";
    WizardRun run(
        L"--language=9 " +
        WriteScript(Script(R"(<File Source="readme.txt" Target="readme.txt"/>)", "", links)));
    ASSERT_NE(run.WaitForHost(), nullptr);
    ASSERT_TRUE(run.WaitForPage(Page::kLicense));
    ASSERT_TRUE(AcceptTheLicenceAndStartTheCopy(run));
    ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsEnabled(run.Button(1008)); }, 20000));
    // The command itself is ignored, not only the disabled button.
    PostMessageW(run.Host(), WM_COMMAND, 1008, 0);
    Sleep(300);
    EXPECT_TRUE(run.Boxes().Seen().empty());
    run.Boxes().Expect(IDNO);
    ui::AltF4Real(run.Host());
    ASSERT_TRUE(run.Boxes().WaitForBoxes(1, 60000));
    EXPECT_EQ(run.Boxes().Seen()[0].text, kCompletion);
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(10000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(run.Boxes().Seen().size(), 1u) << "a quit question came after the commit";
}

TEST_F(WizardJourneyTest, AFatalErrorWhileTheCopyPageWaitsShowsItsBoxAndEndsTheRun) {
    // The install thread is making links when the system menu's Close
    // comes: it asks nothing (the files are committed), and the first link
    // fails, so the links step is taken back and ends in a fatal error with
    // the wizard still up.
    std::string links =
        "<Shortcuts><Shortcut LinkPath=\"" + Narrow(base_) +
        R"(\links" LinkFile="Bad.lnk" TargetPath="%var:install_path%" TargetFile="gone.exe"/>)";
    for (int i = 0; i < 400; ++i)
        links += R"(<Shortcut LinkPath=")" + Narrow(base_) + R"(\links" LinkFile="L)" +
                 std::to_string(i) +
                 R"(.lnk" TargetPath="%var:install_path%" TargetFile="readme.txt"/>)";
    links += "</Shortcuts>";
    WizardRun run(
        L"--language=9 " +
        WriteScript(Script(R"(<File Source="readme.txt" Target="readme.txt"/>)", "", links)));
    ASSERT_NE(run.WaitForHost(), nullptr);
    ASSERT_TRUE(run.WaitForPage(Page::kLicense));
    ASSERT_TRUE(AcceptTheLicenceAndStartTheCopy(run));
    ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsEnabled(run.Button(1008)); }, 20000));
    run.Boxes().Expect(IDYES);
    // The system menu's Close.
    PostMessageW(run.Host(), WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(60000, &code)) << "the run hung";
    EXPECT_EQ(code, 0u);
    std::vector<SeenBox> boxes = run.Boxes().Seen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Error!");
    EXPECT_EQ(boxes[0].text, L"Files in place; no shortcuts.");
    EXPECT_EQ(boxes[0].ownerClass, L"OrvaneTestMain");
    // The links made before the step failed went with it, and so did
    // their folder.
    EXPECT_EQ(GetFileAttributesW((base_ + L"\\links").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The payload's data is checked while the first pages show. Here that
// check is held back, and the person presses Next into the copy before it
// ends: the wizard waits, disabled, and makes nothing (the installed
// product's folder is gone, so the copy would make it first). Once the
// check is let go, a sound payload installs; a damaged one ends with the
// box of a damaged setup and exit code -1, the folder never made and the
// product's key as it was.
TEST_F(WizardJourneyTest, NextIntoTheCopyWaitsForThePayloadCheckWithNothingMade) {
    struct Case {
        const char* what;
        bool damaged;
    };
    const Case cases[] = {{"a sound payload", false}, {"a stream its record does not match", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring fresh = base_ + L"\\Fresh";
        InstalledProduct product;
        product.installPath = fresh.c_str();
        SetInstalledProduct(product);
        std::wstring program;
        if (c.damaged) {
            program = base_ + L"\\damaged_child.exe";
            DamageOptions options;
            options.recordAgrees = false;
            std::string why;
            ASSERT_TRUE(WriteDamagedCopy(TestProgramFolder() + L"wizard_child.exe", program,
                                         "data1.bin", &why, PayloadDamage::kFlippedByte, options))
                << why;
        }
        Hold hold(L"--hold-archive-check=");
        WizardRun run(L"--language=9" + hold.Arg(), program);
        ASSERT_NE(run.WaitForHost(), nullptr);
        // The first pages do not wait for the check.
        ASSERT_TRUE(run.WaitForPage(Page::kLicense));
        ASSERT_TRUE(AcceptTheLicenceAndStartTheCopy(run, Page::kInfo));
        bool waiting = false;
        for (int i = 0; i < 3 && !waiting; ++i) {
            ui::ClickReal(run.Button(1007));
            waiting = ui::WaitUntil([&] { return !IsWindowEnabled(run.Host()); }, 5000);
        }
        ASSERT_TRUE(waiting) << "the wizard did not wait for the check";
        EXPECT_EQ(run.CurrentPageKind(), Page::kInfo);
        EXPECT_EQ(GetFileAttributesW(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(run.Boxes().Seen().empty());
        hold.Release();

        ASSERT_TRUE(run.Boxes().WaitForBoxes(1, 30000));
        const SeenBox box = run.Boxes().Seen()[0];
        DWORD code = 1;
        ASSERT_TRUE(run.WaitForExit(10000, &code));
        EXPECT_EQ(run.Boxes().Seen().size(), 1u);
        if (c.damaged) {
            EXPECT_EQ(box.caption, L"Error!");
            EXPECT_EQ(box.text,
                      L"This setup program is damaged and cannot be used: its FILESYS archive "
                      L"does not check out: an entry's data does not match its check record "
                      L"(entry \"data1.bin\").\n\nNothing was changed. Please obtain a new copy "
                      L"of the setup program.");
            EXPECT_EQ(code, DWORD(-1));
            EXPECT_EQ(GetFileAttributesW(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWizardProductKey, 0, KEY_READ, &key),
                      ERROR_SUCCESS);
            DWORD version = 0, size = sizeof version;
            EXPECT_EQ(RegQueryValueExW(key, L"Version", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&version), &size),
                      ERROR_SUCCESS);
            RegCloseKey(key);
            EXPECT_EQ(version, 0x0100u);
        } else {
            EXPECT_EQ(box.text, kCompletion);
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(ReadFileBytes(fresh + L"\\readme.txt"), "Read me.\r\n");
        }
        RemoveTree(fresh);
    }
}

// A quit on the first page while the payload's check is still held ends
// the run at once: the check's thread is stopped and joined on the way
// out, not waited for.
TEST_F(WizardJourneyTest, AQuitOnTheFirstPageDoesNotWaitForThePayloadCheck) {
    Hold hold(L"--hold-archive-check=");
    WizardRun run(L"--language=9" + hold.Arg());
    ASSERT_NE(run.WaitForHost(), nullptr);
    ASSERT_TRUE(run.WaitForPage(Page::kLicense));
    run.Boxes().Expect(IDYES);
    ui::ClickReal(run.Button(1008));
    ASSERT_TRUE(run.Boxes().WaitForBoxes(1, 30000));
    EXPECT_EQ(run.Boxes().Seen()[0].text, kQuit);
    DWORD code = 1;
    ASSERT_TRUE(run.WaitForExit(30000, &code)) << "the end waited for the held check";
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(run.Report()["aborted"], "0");
    EXPECT_EQ(run.Boxes().Seen().size(), 1u);
}

}  // namespace

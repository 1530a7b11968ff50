// The free-space refusals, on the small drive of exact size that
// run-with-fixtures.sh mounts (ORVANE_TEST_DRIVE): the easy install keeps
// the information page, the custom install the path page, and going back
// checks nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "UiDriver.h"
#include "WizardTestSupport.h"

namespace {

std::wstring Drive() {
    const wchar_t* drive = _wgetenv(L"ORVANE_TEST_DRIVE");
    return drive ? drive : L"";
}

// The product's script, with an install type of 100 MiB beyond its files:
// more than the 64 MiB drive holds.
std::string Script() {
    return R"X(<OrvaneSetup>
  <Languages Default="English"><Language Name="English" ID="9" SKUID="GOLD"/></Languages>
  <Version ProductName="Wizard Game" ProductVersion="1.1"/>
  <Setup LanguageSelectBitmap="lang.bmp" PathBitmap="path.bmp" InstallEndBitmap="end.bmp" Mutex="OrvaneWizardTestSetup"/>
  <InstallTypes Default="Full"><InstallType Name="Full" Description="Full (%s MB)" AddSize="100"/></InstallTypes>
  <Install InstallFolder="\Wizard Game" StartMenuFolder="Wizard" SaveGameFolder="Saves" DesktopShortcutName="Wizard Game" CompanyRegkey="Orvane Wizard Studio" ProductRegkey="Wizard Game" MinPlatformVersion="WIN2000" GameExeName="game.exe" GameMutex="OrvaneWizardTestGame" UninstallExe="uninst.exe" DXInstall="dx.exe" NumDisks="1"><Files><File Source="readme.txt"/></Files></Install>
</OrvaneSetup>)X";
}

class SpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Drive().empty()) << "run through run-with-fixtures.sh --drive";
        base_ = MakeScratchFolder(L"space");
        script_ = base_ + L"\\setup.xml";
        ASSERT_TRUE(WriteFileBytes(script_, Script()));
        game_ = Drive() + L"\\Game";
        CreateDirectoryW(game_.c_str(), nullptr);
        InstalledProduct product;
        product.installPath = game_.c_str();
        SetInstalledProduct(product);
    }
    void TearDown() override {
        RemoveInstalledProduct();
        RemoveTree(base_);
        RemoveTree(game_);
    }
    std::wstring Args(const std::wstring& more) {
        return L"--language=9 \"--script=" + script_ + L"\" " + more;
    }
    // From the licence to the information page.
    void ToInfoPage(WizardRun& run) {
        ASSERT_NE(run.WaitForHost(), nullptr);
        ASSERT_TRUE(run.WaitForPage(Page::kLicense));
        ui::Click(GetDlgItem(run.CurrentPage(), 1035));
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(run.Button(1007)); }, 3000));
        ui::Click(run.Button(1007));
        ASSERT_TRUE(run.WaitForPage(Page::kInfo));
    }
    void Quit(WizardRun& run) {
        size_t seen = run.Boxes().Seen().size();
        run.Boxes().Expect(IDYES);
        PostMessageW(run.Host(), WM_COMMAND, 1008, 0);
        ASSERT_TRUE(run.Boxes().WaitForBoxes(seen + 1));
        DWORD code = 1;
        ASSERT_TRUE(run.WaitForExit(20000, &code));
        EXPECT_EQ(code, 0u);
    }
    std::wstring base_, script_, game_;
};

TEST_F(SpaceTest, TheEasyInstallKeepsTheInformationPage) {
    WizardRun run(Args(L""));
    ToInfoPage(run);
    HWND info = run.CurrentPage();
    ui::Click(run.Button(1007));
    ASSERT_TRUE(run.Boxes().WaitForBoxes(1));
    SeenBox box = run.Boxes().Seen()[0];
    EXPECT_EQ(box.text, L"Not enough free disk space for the easy install.");
    Sleep(300);
    EXPECT_EQ(run.CurrentPage(), info);
    EXPECT_EQ(run.CurrentPageKind(), Page::kInfo);
    Quit(run);
}

TEST_F(SpaceTest, ThePathPageChecksTheFolderThenTheSpaceGoingForwardOnly) {
    WizardRun run(Args(L"--custom"));
    ToInfoPage(run);
    ui::Click(run.Button(1007));
    ASSERT_TRUE(run.WaitForPage(Page::kPath));
    HWND path = run.CurrentPage();
    HWND edit = GetDlgItem(path, 1000);
    EXPECT_EQ(ui::Text(edit), game_);

    // A valid folder on the small drive: the space message, the page stays.
    ui::Click(run.Button(1007));
    ASSERT_TRUE(run.Boxes().WaitForBoxes(1));
    SeenBox box = run.Boxes().Seen()[0];
    EXPECT_EQ(box.text, L"Not enough free disk space.");
    EXPECT_EQ(box.caption, L"Disk space");
    EXPECT_EQ(box.owner, run.Host());
    Sleep(300);
    EXPECT_EQ(run.CurrentPage(), path);
    // Next again on the same folder: the page stays and says nothing new
    // (the next box below must be the folder's).
    ui::Click(run.Button(1007));
    Sleep(300);
    EXPECT_EQ(run.CurrentPage(), path);

    // A folder that is not valid is refused first, before any space test.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"q"));
    ui::Click(run.Button(1007));
    ASSERT_TRUE(run.Boxes().WaitForBoxes(2));
    EXPECT_EQ(run.Boxes().Seen()[1].text, L"\"q\" The folder is not valid.");
    Sleep(300);
    EXPECT_EQ(run.CurrentPage(), path);

    // Back asks nothing.
    ui::Click(run.Button(1006));
    ASSERT_TRUE(run.WaitForPage(Page::kInfo));
    Sleep(300);
    EXPECT_EQ(run.Boxes().Seen().size(), 2u);

    // On a new visit of the page the same folder is said again.
    ui::Click(run.Button(1007));
    ASSERT_TRUE(run.WaitForPage(Page::kPath));
    SendMessageW(GetDlgItem(run.CurrentPage(), 1000), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(game_.c_str()));
    ui::Click(run.Button(1007));
    ASSERT_TRUE(run.Boxes().WaitForBoxes(3));
    EXPECT_EQ(run.Boxes().Seen()[2].text, L"Not enough free disk space.");
    Quit(run);
}

}  // namespace

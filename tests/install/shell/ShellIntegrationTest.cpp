// Shell links, internet shortcuts and Media Center entries made from script
// sections, on real files and the real registry. The links' contents are
// read back by lnkinfo after the program ends (check-links.sh).
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "LinkChecks.h"
#include "PlanTestSupport.h"
#include "install/InstallPlan.h"
#include "install/ShellIntegration.h"
#include "services/Registry.h"
#include "services/ShellFunctions.h"
#include "services/Win32Handles.h"
#include "vornXML/XMLTree.h"

namespace {

// SetIdent writes the Ident value below this key, and TearDown deletes the whole key again, not
// only that value.
constexpr WCHAR kMediaCenterKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Media Center";

// The first element of the given name below Install.
const vorn::XMLTreeNode* Section(const std::string& install, const char* name) {
    // A script that gives no root ends as null here. Callers pass the result straight to the pass
    // under test, so their own expectations have to show that the section was missing.
    vorn::XMLTreeNode* root =
        UseScript("<OrvaneSetup><Install>" + install + "</Install></OrvaneSetup>");
    if (!root) return nullptr;
    return root->FindNode((std::string("Install/") + name).c_str());
}

// The leading space lets results be strung together right after an element name: Attr("LinkPath",
// L"C:\\m") gives ` LinkPath="C:\m"`. The value is not escaped, so it must hold no quote,
// ampersand or angle bracket.
std::string Attr(const char* name, const std::wstring& value) {
    return std::string(" ") + name + "=\"" + Narrow(value) + "\"";
}

class ShellTest : public ::testing::Test {
protected:
    // The scratch folder carries the running test's name, which keeps the tests from finding each
    // other's files. g_InstallPath is set to bin_, so %var:install_path% in the scripts below
    // stands for the folder that holds game.exe.
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        ASSERT_TRUE(SUCCEEDED(com_.Result()));
        ASSERT_TRUE(LoadShellFunctions());
        folder_ = MakeScratchFolder(
            L"shell-" + Widen(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        bin_ = folder_ + L"\\bin";
        CreateDirectoryW(bin_.c_str(), nullptr);
        // The contents do not matter: the tests link to this file but never run it.
        ASSERT_TRUE(WriteFileBytes(bin_ + L"\\game.exe", "not really a program"));
        wcscpy(g_InstallPath, bin_.c_str());
    }

    // Built with the fixture, before SetUp checks its result, and destroyed after TearDown, so COM
    // stays initialised on this thread for the whole test body.
    win::ComInit com_;
    std::wstring folder_;
    std::wstring bin_;
};

struct ShortcutCase {
    const char* what;
    std::string attributes;  // of the Shortcut element
    const WCHAR* linkName;   // expected in folder_\menu, or null for none
};

// All four entries go through a single pass, so its one result also shows that the two skipped
// entries do not count as failures. Neither menu nor its subfolder exists beforehand; the pass has
// to make both.
TEST_F(ShellTest, ShortcutsPassMakesEveryLinkItCanAndReportsTheRest) {
    const std::wstring menu = folder_ + L"\\menu\\sub";
    const std::string where = Attr("LinkPath", menu);
    const std::vector<ShortcutCase> passing = {
        {"a full entry, target through a variable",
         where + R"( LinkFile="Play.lnk" TargetPath="%var:install_path%" TargetFile="game.exe")"
                 R"( Arguments="-window -x" WorkingDir="%var:install_path%" Description="Play it")",
         L"Play.lnk"},
        {"LinkFile is used as written, without .lnk",
         where + R"( LinkFile="Readme" TargetPath="%var:install_path%" TargetFile="game.exe")",
         L"Readme"},
        {"a missing target with SkipIfNotFound is skipped",
         where + R"( LinkFile="Gone.lnk" TargetPath="%var:install_path%" TargetFile="gone.exe")"
                 R"( SkipIfNotFound="TRUE")",
         nullptr},
        {"a folder counts as a missing target",
         where + Attr("TargetPath", folder_) +
             R"( LinkFile="Folder.lnk" TargetFile="bin" SkipIfNotFound="true")",
         nullptr},
    };
    std::string xml = "<Shortcuts>";
    // Each attributes string begins with a space, so it can follow the element name directly.
    for (const ShortcutCase& c : passing) xml += "<Shortcut" + c.attributes + "/>";
    xml += "</Shortcuts>";
    EXPECT_TRUE(ProcessShortcuts(Section(xml, "Shortcuts")));
    for (const ShortcutCase& c : passing) {
        std::wstring link = menu + L"\\" + (c.linkName ? c.linkName : L"");
        // Rows with a null linkName give no file name to look for; their links are checked by name
        // after the loop.
        if (c.linkName) {
            EXPECT_TRUE(PathExists(link)) << c.what;
        }
    }
    EXPECT_FALSE(PathExists(menu + L"\\Gone.lnk"));
    EXPECT_FALSE(PathExists(menu + L"\\Folder.lnk"));

    const std::wstring play = menu + L"\\Play.lnk";
    // ExpectLinkField only records what lnkinfo should find later. A true result means the
    // expectation was written down, not that the link is right, and the link file must still be
    // there when the program ends.
    EXPECT_TRUE(ExpectLinkField(play, "path", bin_ + L"\\game.exe"));
    EXPECT_TRUE(ExpectLinkField(play, "workdir", bin_));
    EXPECT_TRUE(ExpectLinkField(play, "args", L"-window -x"));
    EXPECT_TRUE(ExpectLinkField(play, "desc", L"Play it"));
    EXPECT_TRUE(ExpectLinkField(menu + L"\\Readme", "path", bin_ + L"\\game.exe"));
}

// Each round puts one broken entry before a good one. The pass must return false and still make
// Good.lnk, which shows that it does not stop at the first failure. The good entry is spelled
// "shortcut" in lower case, so this element's name is matched without regard to case.
TEST_F(ShellTest, FailingShortcutEntriesFailThePassAfterTheOthersAreMade) {
    const std::wstring menu = folder_ + L"\\menu";
    const std::string where = Attr("LinkPath", menu);
    const std::vector<std::string> failing = {
        // A missing target without SkipIfNotFound, and with a value that is
        // not a boolean, which counts as absent.
        where + R"( LinkFile="A.lnk" TargetPath="%var:install_path%" TargetFile="gone.exe")",
        where + R"( LinkFile="B.lnk" TargetPath="%var:install_path%" TargetFile="gone.exe")"
                R"( SkipIfNotFound="yes")",
        // No LinkPath, no LinkFile.
        R"( LinkFile="C.lnk" TargetPath="%var:install_path%" TargetFile="game.exe")",
        where + R"( TargetPath="%var:install_path%" TargetFile="game.exe")",
    };
    for (const std::string& bad : failing) {
        std::string xml = "<Shortcuts><Shortcut" + bad + R"(/><shortcut)" + where +
                          R"( LinkFile="Good.lnk" TargetPath="%var:install_path%")"
                          R"( TargetFile="game.exe"/></Shortcuts>)";
        // Without this, a link left by the round before would satisfy the check below. In the
        // first round there is nothing to delete, and the result is ignored.
        DeleteFileW((menu + L"\\Good.lnk").c_str());
        EXPECT_FALSE(ProcessShortcuts(Section(xml, "Shortcuts"))) << bad;
        EXPECT_TRUE(PathExists(menu + L"\\Good.lnk")) << bad;
    }
    EXPECT_FALSE(PathExists(menu + L"\\A.lnk"));
    EXPECT_FALSE(PathExists(menu + L"\\C.lnk"));
    EXPECT_TRUE(ExpectLinkField(menu + L"\\Good.lnk", "path", bin_ + L"\\game.exe"));
}

// Four entries in one pass: Support and Wide are written, Home fails and Lower is passed over. In
// Wide's address the space becomes %20, and the byte \xFC, read as U+00FC, becomes its two UTF-8
// bytes %C3%BC, while the existing %41 is not escaped a second time.
TEST_F(ShellTest, InternetShortcutsAreTwoCrLfLines) {
    const std::wstring web = folder_ + L"\\web\\links";
    const std::string where = Attr("Path", web);
    std::string xml =
        "<InternetShortcuts>"
        "<InternetShortcut" +
        where +
        R"( Name="Support" URL="http://example.com/help?a=1&amp;b=2"/>)"
        "<InternetShortcut" +
        where +
        R"( Name="Home"/>)"
        "<internetshortcut" +
        where +
        R"( Name="Lower" URL="http://x/"/>)"
        "<InternetShortcut" +
        where +
        " Name=\"Wide\" URL=\"http://example.com/f \xFC%41\"/>"
        "</InternetShortcuts>";
    // Home has no URL: the pass fails, the entries after it are still made.
    EXPECT_FALSE(ProcessInternetShortcuts(Section(xml, "InternetShortcuts")));
    // Compared byte for byte, so the final line break counts too. The script's &amp; is a plain &
    // in the file, and ".url" is added to Name, unlike LinkFile, which is used as written.
    EXPECT_EQ(ReadFileBytes(web + L"\\Support.url"),
              "[InternetShortcut]\r\nURL=http://example.com/help?a=1&b=2\r\n");
    EXPECT_FALSE(PathExists(web + L"\\Home.url"));
    // The entry name is exact: a lower-case one is not an internet shortcut.
    EXPECT_FALSE(PathExists(web + L"\\Lower.url"));
    // Outside printable ASCII as UTF-8 percent-escapes; "%" kept.
    EXPECT_EQ(ReadFileBytes(web + L"\\Wide.url"),
              "[InternetShortcut]\r\nURL=http://example.com/f%20%C3%BC%41\r\n");
}

TEST_F(ShellTest, InternetShortcutThatCannotBeWrittenFails) {
    // A file where the folder should be.
    ASSERT_TRUE(WriteFileBytes(folder_ + L"\\taken", "x"));
    EXPECT_FALSE(CreateInternetShortcut((folder_ + L"\\taken").c_str(), L"Support", L"http://x/"));
    // The same call with a real folder succeeds, so the failure above comes from the folder and
    // not from the name or address.
    EXPECT_TRUE(CreateInternetShortcut(folder_.c_str(), L"Support", L"http://x/"));
}

// Media Center's key is machine-wide; the tests that change it hold a
// CTest resource lock.
class MediaCenterTest : public ShellTest {
protected:
    // The ASSERTs return from this helper only. The calling test goes on after a failure here,
    // though it is marked as failed.
    void SetIdent(const WCHAR* ident) {
        win::RegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kMediaCenterKey), ERROR_SUCCESS);
        // The size is in bytes and includes the terminator: "5.0" gives (3 + 1) * 2 = 8.
        ASSERT_EQ(RegSetValueExW(key, L"Ident", 0, REG_SZ, reinterpret_cast<const BYTE*>(ident),
                                 DWORD((wcslen(ident) + 1) * 2)),
                  ERROR_SUCCESS);
    }
    // Runs even when an ASSERT ended the test early, so no Ident is left behind to steer a later
    // test.
    void TearDown() override { DeleteRegistryTree(HKEY_LOCAL_MACHINE, kMediaCenterKey); }

    // The rest is appended as it stands and must begin with a backslash.
    static std::wstring Folder(int csidl, const WCHAR* rest) {
        WCHAR base[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, csidl, nullptr, 0, base);
        return std::wstring(base) + rest;
    }
};

struct IdentCase {
    const WCHAR* ident;
    int csidl;
    const WCHAR* folder;
};

TEST_F(MediaCenterTest, ApplicationFileAndLinkInTheFolderOfTheVersion) {
    const std::wstring target = folder_ + L"\\mc";
    const std::string xml =
        "<MediaCenter>"
        "<Shortcut LinkFile=\"NoPath.lnk\"/>"  // fails, but never fails this pass
        "<MediaCenterLink Name=\"Orvane Test Game\"" +
        Attr("TargetPath", target) +
        R"( TargetFile="app.xml"><Application url="game.htm" Title="Test &amp; Game">)"
        R"(<entrypoint id="{1}" run="game.exe"><category category="Games"/></entrypoint>)"
        R"(</Application></MediaCenterLink></MediaCenter>)";
    // The writer's format: attributes in name order, lined up under the first.
    const std::string expected =
        "<Application Title = \"Test &amp; Game\"\r\n"
        "             url = \"game.htm\">\r\n"
        "  <entrypoint id = \"{1}\"\r\n"
        "              run = \"game.exe\">\r\n"
        "    <category category = \"Games\"/>\r\n"
        "  </entrypoint>\r\n"
        "</Application>\r\n";
    // The rows lie on both sides of the choice: 5.0 itself and 6.1 use the common application data
    // folder, while 4.0 and a value that is no number fall back to the Start menu path.
    const std::vector<IdentCase> cases = {
        {L"5.0", CSIDL_COMMON_APPDATA, L"\\Media Center Programs"},
        {L"6.1", CSIDL_COMMON_APPDATA, L"\\Media Center Programs"},
        {L"4.0", CSIDL_COMMON_STARTMENU,
         L"\\Programs\\Accessories\\Media Center\\Media Center Programs"},
        {L"unknown", CSIDL_COMMON_STARTMENU,
         L"\\Programs\\Accessories\\Media Center\\Media Center Programs"},
    };
    for (const IdentCase& c : cases) {
        SetIdent(c.ident);
        std::wstring link = Folder(c.csidl, c.folder) + L"\\Orvane Test Game.lnk";
        // Removes a link left in the machine's folder by an earlier run, so that the check below
        // proves this round made it. The file app.xml is not removed between rounds, only compared
        // again.
        DeleteFileW(link.c_str());
        EXPECT_TRUE(ProcessMediaCenter(Section(xml, "MediaCenter"))) << Narrow(c.ident);
        EXPECT_EQ(ReadFileBytes(target + L"\\app.xml"), expected);
        EXPECT_TRUE(PathExists(link)) << Narrow(c.ident);
        // Read after the program ends, from a copy: the machine's folder is
        // left as it was.
        std::wstring copy = folder_ + L"\\" + c.ident + L".lnk";
        // The copy is named after the ident, for example 5.0.lnk, so each round leaves a separate
        // file for lnkinfo to read.
        EXPECT_TRUE(CopyFileW(link.c_str(), copy.c_str(), FALSE));
        DeleteFileW(link.c_str());
        EXPECT_TRUE(ExpectLinkField(copy, "path", target + L"\\app.xml"));
        // The entry has no WorkingDir; the link's working folder comes from the target's folder
        // and ends in a backslash.
        EXPECT_TRUE(ExpectLinkField(copy, "workdir", target + L"\\"));
    }
}

// The broken entries lack, in turn, the application element, the Name and the TargetPath; the last
// has a "|" in its name. Each stands before a complete entry, which must still get its file and
// its link.
TEST_F(MediaCenterTest, IncompleteEntriesFailThePassAfterTheOthers) {
    SetIdent(L"5.0");
    const std::wstring target = folder_ + L"\\mc";
    const std::string where = Attr("TargetPath", target);
    const std::string good = "<MediaCenterLink Name=\"Orvane Good\"" + where +
                             R"( TargetFile="good.xml"><application/></MediaCenterLink>)";
    const std::vector<std::string> failing = {
        "<MediaCenterLink Name=\"Orvane Bad\"" + where + R"( TargetFile="bad.xml"/>)",
        "<MediaCenterLink" + where + R"( TargetFile="bad.xml"><application/></MediaCenterLink>)",
        R"(<MediaCenterLink Name="Orvane Bad" TargetFile="bad.xml"><application/></MediaCenterLink>)",
        // A link name Windows cannot take: the link cannot be saved.
        "<MediaCenterLink Name=\"Bad|Name\"" + where +
            R"( TargetFile="bad.xml"><application/></MediaCenterLink>)",
    };
    // This folder matches the ident 5.0 set above; with an ident below 5 the link would be made
    // under the Start menu and the checks would miss it.
    std::wstring goodLink =
        Folder(CSIDL_COMMON_APPDATA, L"\\Media Center Programs\\Orvane Good.lnk");
    for (const std::string& bad : failing) {
        DeleteFileW(goodLink.c_str());
        EXPECT_FALSE(ProcessMediaCenter(
            Section("<MediaCenter>" + bad + good + "</MediaCenter>", "MediaCenter")))
            << bad;
        EXPECT_TRUE(PathExists(goodLink)) << bad;
        EXPECT_EQ(ReadFileBytes(target + L"\\good.xml"), "<application/>\r\n");
    }
    EXPECT_FALSE(
        PathExists(Folder(CSIDL_COMMON_APPDATA, L"\\Media Center Programs\\Orvane Bad.lnk")));
    // The link lies in a machine-wide folder outside the scratch folder, and TearDown removes only
    // the registry key, so the test has to delete it itself.
    DeleteFileW(goodLink.c_str());
}

// Takes away one function at a time and restores the whole table in between, so the second failure
// can only come from createDirectoryExW. The checks are EXPECTs because an ASSERT would return
// before the last restore and leave the global table damaged for later tests.
TEST_F(MediaCenterTest, WithoutShellFolderFunctionsTheLinkFails) {
    SetIdent(L"5.0");
    ShellFunctions saved = g_ShellFunctions;
    g_ShellFunctions.getFolderPathW = nullptr;
    EXPECT_EQ(CreateMediaCenterLink(L"Orvane None", (folder_ + L"\\x.xml").c_str(), L""), E_FAIL);
    g_ShellFunctions = saved;
    g_ShellFunctions.createDirectoryExW = nullptr;
    EXPECT_EQ(CreateMediaCenterLink(L"Orvane None", (folder_ + L"\\x.xml").c_str(), L""), E_FAIL);
    g_ShellFunctions = saved;
}

}  // namespace

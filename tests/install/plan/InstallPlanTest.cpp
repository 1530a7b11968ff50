// Install types, their sizes and the conditions that select the install
// tree, against real files, the payload and the registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "RegistrySandbox.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "vornXML/XMLTree.h"

namespace {

// The types text continues the InstallTypes start tag: it begins with attributes or directly with
// the closing bracket, and the child elements follow. NumDisks is 2 so that a File can name the
// second disc.
std::string Script(const std::string& types, const std::string& install) {
    return "<OrvaneSetup><InstallTypes" + types + "</InstallTypes><Install NumDisks=\"2\">" +
           install + "</Install></OrvaneSetup>";
}

class InstallPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        // Disc and edition are globals that outlive a test. Without the reset a test would run
        // with whatever edition the one before it had set.
        g_CurrentDisk = 1;
        SetCurrentSku(L"GOLD");
    }
};

// sizesMB has one entry for each InstallType child in document order, so its length is also the
// expected number of types, and selected is an index into it.
struct SizeCase {
    const char* what;
    std::string types;    // after "<InstallTypes"
    std::string install;  // body of Install
    std::vector<uint32_t> sizesMB;
    uint32_t selected;
};

TEST_F(InstallPlanTest, SizesAndDefaultOfEachType) {
    std::wstring folder = MakeScratchFolder(L"plan-sizes");
    std::string disc = Narrow(folder) + "\\disc.bin";
    // The five bytes over 3 MiB test the rounding. In the disc case below the file's 3 MiB and 5
    // bytes plus the 2 MB of the GOLD section must give 5, so the remainder is dropped. The Size
    // of 100 in the script is ignored because the file itself can be measured.
    ASSERT_TRUE(WriteFileBytes(folder + L"\\disc.bin", MakeBytes(3 * 1048576 + 5, 1)));

    // Starts with the bracket that closes the InstallTypes start tag, so that a case can put a
    // Default attribute in front of it.
    const std::string fullSmall =
        R"(><InstallType Name="Full" Description="f"/><InstallType Name="Small" Description="s"/>)";
    // In the first case Full needs 10 + 20 = 30 MB and Small only the common 10. In the second,
    // both types named Small get 10 + 1 = 11, whatever their place in the list.
    const std::vector<SizeCase> cases = {
        {"a Files section inside an InstallType counts only for that type",
         fullSmall,
         R"(<Files><Archive Size="10"/></Files>
            <InstallType Name="Full"><Files><Archive Size="20"/></Files></InstallType>)",
         {30, 10},
         0},
        {"each type counts the sections that hold for it, whichever type came first",
         R"(><InstallType Name="Small" Description="s"/><InstallType Name="Full" Description="f"/>
            <InstallType Name="Small" Description="s2"/>)",
         R"(<Files><Archive Size="10"/></Files>
            <InstallType Name="Full"><Files><Archive Size="20"/></Files></InstallType>
            <InstallType Name="Small"><Files><Archive Size="1"/></Files></InstallType>)",
         {11, 30, 11},
         0},
        {"Default naming no type selects the first",
         R"( Default="Medium")" + fullSmall.substr(0),
         "",
         {0, 0},
         0},
        {"the last type of the Default name wins",
         R"( Default="Small"><InstallType Name="Small" Description="1"/>
            <InstallType Name="Full" Description="2"/><InstallType Name="Small" Description="3"/>)",
         "",
         {0, 0, 0},
         2},
        {"Default is compared with case", R"( Default="small")" + fullSmall, "", {0, 0}, 0},
        {"AddSize -10 on 50 MiB gives 40",
         R"(><InstallType Name="A" Description="a" AddSize="-10"/>)",
         R"(<Files><Archive Size="50"/></Files>)",
         {40},
         0},
        {"a negative AddSize beyond the files needs nothing",
         R"(><InstallType Name="A" Description="a" AddSize="-100"/>)",
         R"(<Files><Archive Size="50"/></Files>)",
         {0},
         0},
        {"a file missing on the current disc adds nothing; on disc 2 its Size",
         R"(><InstallType Name="A" Description="a"/>)",
         R"(<Files><File Source="C:\no\such.bin" Size="7"/>
                   <File Source="C:\no\such.bin" Disk="2" Size="9"/></Files>)",
         {9},
         0},
        {"disc files are measured, conditions that do not hold are skipped",
         R"(><InstallType Name="A" Description="a"/>)",
         "<Files><File Source=\"" + disc + "\" Size=\"100\"/></Files>" +
             R"(<SKU ID="gold"><Files><Archive Size="500"/></Files></SKU>
                <SKU ID="GOLD"><Files><Archive Size="2"/></Files></SKU>
                <Unknown><Files><Archive Size="800"/></Files></Unknown>)",
         {5},
         0},
        {"other children of InstallTypes do not advance the index",
         R"( Default="B"><Comment/><InstallType Name="A" Description="a"/>
             <installtype Name="B" Description="b"/><InstallType Name="B" Description="b"/>)",
         "",
         {0, 0},
         1},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Tells a script that does not parse from one whose types fail to load.
        ASSERT_NE(UseScript(Script(c.types, c.install)), nullptr);
        ASSERT_TRUE(LoadInstallTypes(UseScript(Script(c.types, c.install))));
        // Must hold before the loop, which asks for sizes by index up to the expected count.
        ASSERT_EQ(GetInstallTypeCount(), c.sizesMB.size());
        for (uint32_t i = 0; i < c.sizesMB.size(); ++i)
            EXPECT_EQ(GetInstallTypeSizeMB(i), c.sizesMB[i]) << "type " << i;
        EXPECT_EQ(GetSelectedInstallType(), c.selected);
    }
    RemoveTree(folder);
}

TEST_F(InstallPlanTest, PayloadFilesCountTheirBytesBeforeDiscFiles) {
    // hello.txt is 23 bytes in the payload; a disc file of that name in the
    // current folder would be bigger.
    std::wstring folder = MakeScratchFolder(L"plan-payload");
    ASSERT_TRUE(WriteFileBytes(folder + L"\\hello.txt", MakeBytes(5000, 2)));
    std::wstring saved = CurrentDirectory();
    // The script names hello.txt without a folder, so the bigger file can only be reached through
    // the current directory. LoadInstallTypes does the measuring, so the directory has to be set
    // before it and can be put back right after.
    SetCurrentDirectoryW(folder.c_str());
    auto* root = UseScript(Script(R"(><InstallType Name="A" Description="a"/>)",
                                  R"(<Files><File Source="hello.txt"/></Files>)"));
    ASSERT_TRUE(LoadInstallTypes(root));
    // Comes before RemoveTree, as Windows does not remove a folder that is a process's current
    // directory.
    SetCurrentDirectoryW(saved.c_str());
    // Compared in bytes, because 23 bytes would round down to 0 MB and prove nothing.
    EXPECT_EQ(GetInstallTypeSize(0), 23u);
    RemoveTree(folder);
}

// Both attributes are required. Each script lacks just one of them, and a single incomplete type
// fails the load even when a complete one came before it.
TEST_F(InstallPlanTest, TypeWithoutNameOrDescriptionFailsTheLoad) {
    EXPECT_FALSE(LoadInstallTypes(UseScript(
        Script(R"(><InstallType Name="A" Description="a"/><InstallType Name="B"/>)", ""))));
    EXPECT_STREQ(g_InstallTypes[0].name, "A");  // the records before stay filled
    EXPECT_FALSE(LoadInstallTypes(UseScript(Script(R"(><InstallType Description="x"/>)", ""))));
}

// The order of steps matters: the description is expanded, cut to 255 characters, and only then is
// each "%s" replaced by the size, with a second cut. There are no files here, so the size is
// AddSize alone, such as 40 for the first type.
TEST_F(InstallPlanTest, TypeTextReplacesEverySizeAndStaysInItsField) {
    std::string longText(300, 'x');
    auto* root = UseScript(Script(
        R"(><InstallType Name="A" Description="%local:localID_TYPENAME%: %s MB, %s MB" AddSize="40"/>)"
        "<InstallType Name=\"L\" Description=\"" +
            longText + "%s\"/><InstallType Name=\"N\" Description=\"" + std::string(252, 'y') +
            "%s\" AddSize=\"2047\"/>",
        ""));
    // In the third type, 252 letters and "%s" make 254 characters, so the placeholder survives the
    // first cut. Putting in 2047 would make 256, so the last digit is lost and 204 remains.
    ASSERT_TRUE(LoadInstallTypes(root));
    EXPECT_STREQ(GetInstallTypeText(0), L"Complete: 40 MB, 40 MB");
    // Only 255 characters of the expanded text are kept, so the "%s" past
    // them never shows.
    EXPECT_EQ(std::wstring(GetInstallTypeText(1)), std::wstring(255, L'x'));
    // A size that would grow the text past its field is cut at the field.
    std::wstring cut = GetInstallTypeText(2);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut.substr(252), L"204");
}

TEST_F(InstallPlanTest, EditionAndTypeConditions) {
    auto* root = UseScript(Script(
        R"(><InstallType Name="Full" Description="f"/><InstallType Name="Small" Description="s"/>)",
        R"(<SKU ID="GOLD"/><SKU ID="gold"/><SKU/><InstallType Name="Small"/>
           <InstallType Name="small"/><InstallType/><sku ID="GOLD"/><Files/><Other/>)"));
    ASSERT_TRUE(LoadInstallTypes(root));
    // InstallType conditions are checked against the selected type, and index 1 is Small.
    SelectInstallType(1);
    const vorn::XMLTreeNode* install = root->FindChild("Install");
    // One entry for each child of Install, in order. ID and Name are compared with case, and a
    // condition without its attribute does not hold. Files holds by itself, while an unknown
    // element, the lower-case sku included, does not.
    const bool expected[] = {true, false, false, true, false, false, true, false, false};
    // sizeof gives bytes, which equals the number of entries because a bool takes one byte here.
    ASSERT_EQ(install->GetChildCount(), sizeof expected);
    for (uint32_t i = 0; i < install->GetChildCount(); ++i)
        EXPECT_EQ(EvaluateCondition(install->GetChild(i)), expected[i]) << "child " << i;
    // The child that held above must now fail, so the edition is looked up at each call and not
    // kept from the load.
    SetCurrentSku(L"");
    EXPECT_FALSE(EvaluateCondition(install->GetChild(0)));
}

// The running version comes from the prefix the runner made; the
// expectations are written per prefix.
TEST_F(InstallPlanTest, PlatformAgainstThePrefixVersion) {
    const char* winver = getenv("ORVANE_WINVER");
    // Without the variable the test expects Windows 7, and a value that is not 2000, xp or 10 is
    // also judged by the on7 column.
    std::string version = winver ? winver : "7";
    struct Row {
        const char* attributes;
        bool on2000, onXP, on7, on10;
    };
    // Both bounds include the version they name: 6.1 to 6.1 holds on 7 alone. The two fail
    // differently on text that is no version: as MinVersion it never holds, as MaxVersion it sets
    // no limit.
    const Row rows[] = {
        {R"(MinVersion="WINXP")", false, true, true, true},
        {R"(MaxVersion="WINXP")", true, true, false, false},
        {R"(MinVersion="6.0")", false, false, true, true},
        {R"(MinVersion="WIN2000" MaxVersion="5.1")", true, true, false, false},
        {R"(MinVersion="6.1" MaxVersion="6.1")", false, false, true, false},
        {R"(MinVersion="nonsense")", false, false, false, false},
        {R"(MaxVersion="nonsense")", true, true, true, true},
        {"", true, true, true, true},
    };
    std::string install;
    // The rows become children of Install in table order, so child i belongs to rows[i].
    for (const Row& r : rows) install += std::string("<Platform ") + r.attributes + "/>";
    auto* root = UseScript(Script(R"(><InstallType Name="A" Description="a"/>)", install));
    const vorn::XMLTreeNode* node = root->FindChild("Install");
    for (uint32_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row& r = rows[i];
        bool expected = version == "2000" ? r.on2000
                        : version == "xp" ? r.onXP
                        : version == "10" ? r.on10
                                          : r.on7;
        EXPECT_EQ(EvaluateCondition(node->GetChild(i)), expected)
            << r.attributes << " on " << version;
    }
}

TEST_F(InstallPlanTest, MediaCenterFromItsRegistryValue) {
    RegistrySandbox sandbox;
    ASSERT_TRUE(sandbox.Ok());
    const WCHAR* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Media Center";
    int major = -1, minor = -1;
    // The value must be absent at this point; the section below MediaCenter then adds nothing and
    // the type needs 0 MB.
    EXPECT_FALSE(IsMediaCenterPresent(&major, &minor));
    auto* root =
        UseScript(Script(R"(><InstallType Name="A" Description="a"/>)",
                         R"(<MediaCenter><Files><Archive Size="3"/></Files></MediaCenter>)"));
    ASSERT_TRUE(LoadInstallTypes(root));
    EXPECT_EQ(GetInstallTypeSizeMB(0), 0u);

    // Stored without a terminator: the text must still end inside the buffer.
    ASSERT_TRUE(RegistrySandbox::SetRaw(HKEY_LOCAL_MACHINE, key, L"Ident", REG_SZ, L"5.1", 6));
    // The 6 bytes stored are just the three characters of "5.1" at two bytes each, with no NUL
    // after them.
    EXPECT_TRUE(IsMediaCenterPresent(&major, &minor));
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 1);
    // The tree is the same and only the registry has changed. Conditions enter the sizes during
    // the load, so it takes a second one for the 3 MB to appear.
    ASSERT_TRUE(LoadInstallTypes(root));
    EXPECT_EQ(GetInstallTypeSizeMB(0), 3u);
}

}  // namespace

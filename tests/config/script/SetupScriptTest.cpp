/*
 * Checks loading, merging and validation of the setup script, including the exact text of each
 * error box. Tests either load a whole product through LoadProduct or put a small parsed tree
 * straight into g_ScriptTree and call the validator. Both ways share that global tree, so it is
 * unloaded before a new one is set up. A watcher has to exist before any call that may show a box,
 * since the box blocks the calling thread until it is answered.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "MessageBoxWatcher.h"
#include "ProductArchives.h"
#include "config/SetupScript.h"
#include "vornXML/XMLMemReader.h"
#include "vornXML/XMLTree.h"

namespace {

// Gives an empty list when no script is loaded, as the loop condition tests the root first.
std::vector<std::string> SectionNames() {
    std::vector<std::string> names;
    const vorn::XMLTreeNode* root = GetScriptRoot();
    for (uint32_t i = 0; root && i < root->GetChildCount(); ++i)
        names.push_back(root->GetChild(i)->GetName());
    return names;
}

// Runs the loader over a product with a watcher answering its boxes.
struct LoadResult {
    bool loaded;
    std::vector<SeenBox> boxes;
};

// The mounted product goes out of scope on return while callers go on reading script values, so
// the loaded tree must not depend on it.
LoadResult LoadProduct(const char* product) {
    MountedProduct mounted(product);
    // A fatal ASSERT would not compile here, as it returns without a value.
    EXPECT_TRUE(mounted.Mounted()) << product;
    MessageBoxWatcher watcher(GetCurrentProcessId());
    watcher.SetFallback(IDOK);
    UnloadSetupScript();
    LoadResult result;
    result.loaded = LoadSetupScript(g_RequiredScriptValues);
    // Waits only after a failure, where a box is due. If none comes, the list stays empty and
    // ExpectOneBox reports the wrong count.
    if (!result.loaded) watcher.WaitForBoxes(1);
    result.boxes = watcher.Seen();
    return result;
}

void ExpectOneBox(const LoadResult& result, const wchar_t* caption, const wchar_t* text) {
    EXPECT_FALSE(result.loaded);
    // Stops this helper before boxes[0] is read from an empty list; the calling test goes on.
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].caption, caption);
    EXPECT_EQ(result.boxes[0].text, text);
    EXPECT_EQ(result.boxes[0].buttons.size(), 1u);
    EXPECT_TRUE(result.boxes[0].HasButton(IDOK));
}

}  // namespace

TEST(SetupScript, OneDocumentLoadsAsWritten) {
    LoadResult result = LoadProduct("single");
    ASSERT_TRUE(result.loaded);
    EXPECT_TRUE(result.boxes.empty());
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Languages", "Version", "Setup",
                                                        "InstallTypes", "Install"}));
    EXPECT_STREQ(GetScriptValue("Install/GameExeName").Get(), L"demo.exe");
    // Sections and attributes are found without regard to case.
    EXPECT_STREQ(GetScriptValue("version/productname").Get(), L"Demo Game");
    // An unknown attribute and an unknown section both give empty text, not a null pointer.
    EXPECT_STREQ(GetScriptValue("Version/Nothing").Get(), L"");
    EXPECT_STREQ(GetScriptValue("Nowhere/ProductName").Get(), L"");
}

TEST(SetupScript, LaterDocumentsMergeBySectionInArchiveOrder) {
    LoadResult result = LoadProduct("split");
    ASSERT_TRUE(result.loaded);
    // The first document stays whole, repeated Notes included; the later
    // one's lower-case root is accepted and only its first root is merged.
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Languages", "Notes", "Notes", "Version",
                                                        "Setup", "InstallTypes", "Install"}));
    EXPECT_EQ(g_ScriptTree->GetChildCount(), 2u);  // OrvaneSetup and Ignored of the first file
    EXPECT_EQ(GetScriptRoot()->FindChild("Extra"), nullptr);
    // With two Notes sections in the tree, a lookup reads the first.
    EXPECT_STREQ(GetScriptValue("Notes/Text").Get(), L"first");
    EXPECT_STREQ(GetScriptValue("Setup/Mutex").Get(), L"DemoSetupMutex");
}

TEST(SetupScript, LoaderMessages) {
    // A document that cannot be parsed gets the same message as one with a wrong root. When the
    // Install section is missing, the box names the first required path in it, not the section.
    struct Case {
        const char* product;
        const wchar_t* caption;
        const wchar_t* text;
    } cases[] = {
        {"no_script", L"Error!", L"No script XML found!"},
        {"dup_across", L"Validation failed!",
         L"XML file b_main.xml contains a duplicate <languages> section."},
        {"dup_within", L"Validation failed!",
         L"XML file b_main.xml contains a duplicate <Setup> section."},
        {"bom", L"Validation failed!", L"XML file withbom.xml has no <OrvaneSetup> tag."},
        {"wrong_root", L"Validation failed!", L"XML file setup.xml has no <OrvaneSetup> tag."},
        {"syntax_error", L"Validation failed!", L"XML file broken.xml has no <OrvaneSetup> tag."},
        {"empty_mutex", L"Validation failed!",
         L"XML attribute is empty or missing:\n\nSetup/Mutex"},
        {"no_install", L"Validation failed!",
         L"XML attribute is empty or missing:\n\nInstall/InstallFolder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        ExpectOneBox(LoadProduct(c.product), c.caption, c.text);
    }
}

TEST(SetupScript, RequiredValuesAreCheckedInOrder) {
    // A second copy of the required list, kept apart from g_RequiredScriptValues so that a change
    // of content or order there shows up here. Paths of one section must stay next to each other,
    // because the loop below compares only with the last section it added.
    const char* const kRequired[] = {
        "Languages/Default",          "Version/ProductName",
        "Setup/LanguageSelectBitmap", "Setup/PathBitmap",
        "Setup/InstallEndBitmap",     "Setup/Mutex",
        "Install/InstallFolder",      "Install/StartMenuFolder",
        "Install/SaveGameFolder",     "Install/DesktopShortcutName",
        "Install/CompanyRegkey",      "Install/ProductRegkey",
        "Install/MinPlatformVersion", "Install/GameExeName",
        "Install/GameMutex",          "Install/UninstallExe",
        "Install/DXInstall",          "Install/NumDisks",
    };
    const size_t count = sizeof(kRequired) / sizeof(kRequired[0]);
    // Document i has the first i required values and none of the others:
    // the box must name path i. With all of them it passes.
    for (size_t i = 0; i <= count; ++i) {
        // One element per section (lookups read the first of a name).
        std::vector<std::pair<std::string, std::string>> sections;
        // For i = 3 the document gets Languages with Default, Version with ProductName and Setup
        // with LanguageSelectBitmap, so the box must name Setup/PathBitmap. For i = 0 the root is
        // empty and Languages/Default is named.
        for (size_t k = 0; k < i; ++k) {
            std::string path = kRequired[k];
            size_t slash = path.find('/');
            std::string section = path.substr(0, slash);
            if (sections.empty() || sections.back().first != section)
                sections.push_back({section, ""});
            sections.back().second += " " + path.substr(slash + 1) + "=\"x\"";
        }
        std::string xml = "<OrvaneSetup>";
        for (const auto& section : sections) xml += "<" + section.first + section.second + "/>";
        xml += "</OrvaneSetup>";
        // The last round's tree has to go before the global pointer to it is overwritten.
        UnloadSetupScript();
        g_ScriptTree = vorn::ParseXmlTree(xml.data(), static_cast<uint32_t>(xml.size()));
        ASSERT_NE(g_ScriptTree, nullptr);
        // A new watcher each round makes Seen()[0] this round's box and not an earlier one.
        MessageBoxWatcher watcher(GetCurrentProcessId());
        watcher.SetFallback(IDOK);
        // The complete document is the last round. It must leave the loop here, since
        // kRequired[count] lies past the end of the array.
        if (i == count) {
            EXPECT_TRUE(ValidateSetupScript(g_RequiredScriptValues));
            EXPECT_TRUE(watcher.Seen().empty());
            break;
        }
        EXPECT_FALSE(ValidateSetupScript(g_RequiredScriptValues));
        ASSERT_TRUE(watcher.WaitForBoxes(1));
        std::wstring expected = L"XML attribute is empty or missing:\n\n";
        // Widening one character at a time is enough because the paths are plain ASCII.
        for (const char* p = kRequired[i]; *p; ++p) expected += wchar_t(*p);
        EXPECT_EQ(watcher.Seen()[0].text, expected) << i;
    }
    UnloadSetupScript();
}

TEST(SetupScript, NoTreeShowsTheLastXmlError) {
    UnloadSetupScript();
    // Sets the stored error by hand, so no broken document is needed. The box shows the line
    // number and the message but not the file name.
    vorn::SetLastXmlError("unexpected end of file", "setup.xml", 12);
    MessageBoxWatcher watcher(GetCurrentProcessId());
    watcher.SetFallback(IDOK);
    EXPECT_FALSE(ValidateSetupScript(g_RequiredScriptValues));
    ASSERT_TRUE(watcher.WaitForBoxes(1));
    EXPECT_EQ(watcher.Seen()[0].caption, L"Validation failed!");
    EXPECT_EQ(watcher.Seen()[0].text, L"XML cannot be parsed on line 12:\nunexpected end of file");
}

TEST(SetupScript, NoTableMeansNothingRequired) {
    const char* xml = "<OrvaneSetup><Version/></OrvaneSetup>";
    UnloadSetupScript();
    g_ScriptTree = vorn::ParseXmlTree(xml, static_cast<uint32_t>(strlen(xml)));
    ASSERT_NE(g_ScriptTree, nullptr);
    EXPECT_TRUE(ValidateSetupScript(nullptr));
    // A table ends at its null pointer. This one asks for an attribute that the same document
    // lacks, which shows that the pass above came from having no table and not from the document.
    const char* const onlyOne[] = {"Version/ProductName", nullptr};
    MessageBoxWatcher watcher(GetCurrentProcessId());
    watcher.SetFallback(IDOK);
    EXPECT_FALSE(ValidateSetupScript(onlyOne));
    ASSERT_TRUE(watcher.WaitForBoxes(1));
    UnloadSetupScript();
}

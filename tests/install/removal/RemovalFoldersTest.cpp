// Which emptied folders a File entry's removal takes with it: only folders
// truly below the installation folder, whatever ".." the script spells.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "PlanTestSupport.h"
#include "config/InstallPath.h"
#include "install/Removal.h"
#include "install/Rollback.h"
#include "vornXML/XMLTree.h"

namespace {

// One File entry and the folder it empties. The folder member must be where the script's spelling
// really leads: "..\Other\x" below base\Game is base\Other\x, hence L"Other".
struct FolderCase {
    const char* what;
    std::string file;     // the File element
    std::wstring folder;  // relative to the scratch folder, made empty
    bool removed;         // the emptied folder goes
};

TEST(RemovalFolders, OnlyFoldersTrulyBelowTheInstallationFolderGo) {
    ASSERT_TRUE(LoadTestProduct());
    const std::wstring base = MakeScratchFolder(L"removal-folders");
    const std::wstring install = base + L"\\Game";
    // The third case spells its folder with %var:install_path%, so this global has to name the
    // same folder that RemoveFiles is given.
    wcscpy(g_InstallPath, install.c_str());
    const FolderCase cases[] = {
        {"a folder below", R"(<File Source="x" Target="Sub\x"/>)", L"Game\\Sub", true},
        {"a folder beside, through ..", R"(<File Source="x" Target="..\Other\x"/>)", L"Other",
         false},
        {"a folder beside, through a TargetPath with ..",
         R"(<File Source="x" TargetPath="%var:install_path%\..\Other"/>)", L"Other", false},
        {"a folder below, through . and ..", R"(<File Source="x" Target=".\Sub\..\Sub\x"/>)",
         L"Game\\Sub", true},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases share the scratch folder, and some leave Other behind, so each starts from a
        // rebuilt tree.
        RemoveTree(base);
        CreateDirectoryW(base.c_str(), nullptr);
        CreateDirectoryW(install.c_str(), nullptr);
        const std::wstring folder = base + L"\\" + c.folder;
        CreateDirectoryW(folder.c_str(), nullptr);
        // This is the only content, so deleting it empties the folder and makes it a candidate for
        // removal.
        ASSERT_TRUE(WriteFileBytes(folder + L"\\x", "installed"));
        vorn::XMLTreeNode* root = UseScript("<OrvaneSetup><Install><Files>" + c.file +
                                            "</Files></Install></OrvaneSetup>");
        ASSERT_NE(root, nullptr);
        // False means unrestricted: the target goes without having been registered as written by
        // this run.
        EXPECT_TRUE(RemoveFiles(root->FindNode("Install/Files"), install.c_str(), false));
        EXPECT_FALSE(PathExists(folder + L"\\x")) << "the file goes in every case";
        EXPECT_EQ(PathExists(folder), !c.removed);
        // In the first case Game is itself empty once Sub has gone, yet it must stay.
        EXPECT_TRUE(PathExists(install));
    }
    RemoveTree(base);
}

}  // namespace

/*
 * Mounts the archives carried as resources by a module and checks the file systems and the script
 * that result, then tries a module that has none. A watcher answers and records this process's
 * message boxes, because neither outcome may show one.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "MessageBoxWatcher.h"
#include "config/Archives.h"
#include "config/SetupScript.h"
#include "vornXML/XMLTree.h"

// This program carries the two-document product as its own resources.
TEST(MountArchives, MountsTheFourResourcesAndLoadsTheScript) {
    MessageBoxWatcher watcher(GetCurrentProcessId());
    watcher.SetFallback(IDOK);
    ASSERT_TRUE(MountArchives(GetModuleHandleW(nullptr)));
    EXPECT_TRUE(watcher.Seen().empty());
    ASSERT_NE(g_FileSysFs, nullptr);
    ASSERT_NE(g_LocalFs, nullptr);
    ASSERT_NE(g_ScreenshotsFs, nullptr);
    ASSERT_NE(g_ScriptFs, nullptr);
    // Archives the product has no folder for are empty, not missing.
    char name[256] = {};
    EXPECT_FALSE(g_FileSysFs->FindFile("*", name));
    EXPECT_TRUE(g_ScriptFs->FindFile("*.xml", name));
    EXPECT_STREQ(name, "languages.xml");

    // MountArchives has already loaded the script, so no separate load call is needed before
    // reading it.
    const vorn::XMLTreeNode* root = GetScriptRoot();
    ASSERT_NE(root, nullptr);
    std::string order;
    for (uint32_t i = 0; i < root->GetChildCount(); ++i)
        order += std::string(root->GetChild(i)->GetName()) + " ";
    // The loop adds a blank after each name, hence the one at the end.
    EXPECT_EQ(order, "Languages Notes Notes Version Setup InstallTypes Install ");
    EXPECT_STREQ(GetScriptValue("Install/NumDisks").Get(), L"1");
}

TEST(MountArchives, AModuleWithoutTheResourcesFailsSilently) {
    MessageBoxWatcher watcher(GetCurrentProcessId());
    watcher.SetFallback(IDOK);
    // kernel32.dll is loaded in every Windows process, so the handle is valid and only the
    // resources are lacking.
    EXPECT_FALSE(MountArchives(GetModuleHandleW(L"kernel32.dll")));
    EXPECT_EQ(g_FileSysFs, nullptr);
    EXPECT_EQ(g_ScriptFs, nullptr);
    Sleep(300);  // a box would have been found by now
    EXPECT_TRUE(watcher.Seen().empty());
}

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "ProductArchives.h"
#include "config/Languages.h"

// The runner sets the locale; the expected figures come with it.
TEST(LanguageChoice, FollowsTheUserLanguage) {
    const char* user = getenv("ORVANE_EXPECT_USER_LANGUAGE");
    const char* chosen = getenv("ORVANE_EXPECT_CHOSEN");
    ASSERT_NE(user, nullptr);
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(GetUserDefaultLangID(), atoi(user)) << "the prefix's locale is not the one asked for";

    MountedProduct product("lang");
    ASSERT_TRUE(product.Mounted());
    ASSERT_TRUE(LoadMountedScript());
    ASSERT_EQ(GetCurrentLanguageId(), 9);  // the Default, before the choice
    // Start from the other language, so that leaving the current one alone
    // is never taken for the choice.
    uint16_t start = atoi(chosen) == 7 ? 9 : 7;
    SetLanguage(start);
    ASSERT_EQ(GetCurrentLanguageId(), start);
    ChooseDefaultLanguage();
    EXPECT_EQ(GetCurrentLanguageId(), atoi(chosen));
    // The patch name follows the chosen language.
    OwnedWideString expected = GetLocalString(L"localID_patchname", GetCurrentLanguageId());
    EXPECT_STREQ(g_PatchName, expected.Get());
    EXPECT_NE(g_PatchName[0], L'[');
}

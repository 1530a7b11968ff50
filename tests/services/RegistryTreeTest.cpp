#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "services/Registry.h"

namespace {

bool KeyExists(HKEY root, const std::wstring& name) {
    HKEY k;
    if (RegOpenKeyExW(root, name.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

bool MakeKey(HKEY root, const std::wstring& name, const WCHAR* value = nullptr) {
    HKEY k;
    if (RegCreateKeyExW(root, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = true;
    if (value)
        ok = RegSetValueExW(k, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            DWORD((wcslen(value) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
    RegCloseKey(k);
    return ok;
}

class RegistryTree : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = L"Software\\OrvaneTests\\Tree" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(MakeKey(HKEY_CURRENT_USER, base_));
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str()); }
    std::wstring Path(const std::wstring& tail) const { return base_ + L"\\" + tail; }
    std::wstring base_;
};

TEST_F(RegistryTree, RemovesTwoLevelsAndLeavesSiblings) {
    const WCHAR* keys[] = {L"Doomed\\A",
                           L"Doomed\\A\\A1",
                           L"Doomed\\A\\A2",
                           L"Doomed\\B",
                           L"Doomed\\B\\B1",
                           L"Doomed\\C",
                           L"Doomed\\\u00c4rger \u00e9t\u00e9",
                           L"Doomed\\\u00c4rger \u00e9t\u00e9\\\u8868"};
    for (const WCHAR* k : keys) ASSERT_TRUE(MakeKey(HKEY_CURRENT_USER, Path(k), L"data"));
    ASSERT_TRUE(MakeKey(HKEY_CURRENT_USER, Path(L"Doomed2")));
    ASSERT_TRUE(MakeKey(HKEY_CURRENT_USER, Path(L"Kept\\Doomed")));

    DeleteRegistryTree(HKEY_CURRENT_USER, Path(L"Doomed").c_str());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Doomed")));
    // Names that merely start the same, or a key of that name elsewhere, stay.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Path(L"Doomed2")));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Path(L"Kept\\Doomed")));
}

TEST_F(RegistryTree, MoreSubkeysThanTheOldListHeld) {
    // 300 keys on one level, each with a child, well past 255 names.
    for (int i = 0; i < 300; ++i) {
        std::wstring name = L"Wide\\key" + std::to_wstring(i);
        ASSERT_TRUE(MakeKey(HKEY_CURRENT_USER, Path(name + L"\\child")));
    }
    DeleteRegistryTree(HKEY_CURRENT_USER, Path(L"Wide").c_str());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Wide")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Wide\\key299")));
}

TEST_F(RegistryTree, DeepChainAndMissingKeys) {
    std::wstring deep = L"Deep";
    for (int i = 0; i < 20; ++i) deep += L"\\level" + std::to_wstring(i);
    ASSERT_TRUE(MakeKey(HKEY_CURRENT_USER, Path(deep), L"x"));
    DeleteRegistryTree(HKEY_CURRENT_USER, Path(L"Deep").c_str());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Deep")));

    // Missing keys are quietly nothing to do.
    DeleteRegistryTree(HKEY_CURRENT_USER, Path(L"Never\\There").c_str());
    DeleteRegistryTree(HKEY_CURRENT_USER, Path(L"Never").c_str());
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_));
}

TEST_F(RegistryTree, WorksUnderTheMachineKey) {
    // The setup's permission test writes and removes a key there.
    std::wstring name = L"Software\\OrvaneTests Machine " + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, name + L"\\one\\two", L"v"));
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, name.c_str());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, name));
}

}  // namespace

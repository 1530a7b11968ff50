#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ProductArchives.h"
#include "config/Archives.h"
#include "config/Languages.h"
#include "config/MemFileSystem.h"
#include "config/SetupScript.h"

namespace {

class Languages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(product_.Mounted());
        ASSERT_TRUE(LoadMountedScript());
        g_PatchName[0] = 0;
    }
    MountedProduct product_{"lang"};
};

std::wstring Text(const wchar_t* key, uint16_t id) {
    return GetLocalString(key, id).Get();
}

// The packed LOCAL archive of the product with the record of one entry
// claiming another uncompressed size; empty when the entry is not there.
std::string LocalArchiveWithSize(const char* product, const char* entry, uint32_t size) {
    const char* root = getenv("ORVANE_CONFIG_PRODUCTS");
    if (!root) return "";
    std::ifstream in(std::string(root) + "\\" + product + "\\LOCAL.sfxi", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(SfxiHeader)) return "";
    SfxiHeader header;
    memcpy(&header, bytes.data(), sizeof(header));
    size_t offset = kSfxiFirstEntry;
    for (uint32_t i = 0; i < header.entryCount && offset + sizeof(SfxiEntry) <= bytes.size(); ++i) {
        SfxiEntry record;
        memcpy(&record, bytes.data() + offset, sizeof(record));
        if (_stricmp(record.name, entry) == 0) {
            record.uncompressedSize = size;
            memcpy(&bytes[offset], &record, sizeof(record));
            return bytes;
        }
        offset += sizeof(SfxiEntry) + record.compressedSize;
    }
    return "";
}

}  // namespace

TEST_F(Languages, ListFromTheScript) {
    // Only elements spelled exactly "Language" count; one has no Name, one no ID.
    ASSERT_EQ(GetLanguageCount(), 4u);
    EXPECT_EQ(GetLanguageIdAt(0), 3);
    EXPECT_EQ(GetLanguageIdAt(1), 9);
    EXPECT_EQ(GetLanguageIdAt(2), 7);
    EXPECT_EQ(GetLanguageIdAt(3), 0);
    EXPECT_EQ(GetLanguageIdAt(4), 0);
    EXPECT_EQ(g_Languages[0].name, nullptr);
    EXPECT_EQ(g_DefaultLanguageId, 9);
    EXPECT_EQ(GetCurrentLanguageId(), 9);
    // SKU ids come from the ANSI code page (1252: 0xC9 is E-acute).
    EXPECT_STREQ(GetLanguageSkuId(7), L"D\u00c9MO-D\u00c9");
    EXPECT_STREQ(GetLanguageSkuId(9), L"DEMO-EN");
    EXPECT_EQ(GetLanguageSkuId(99), nullptr);
    EXPECT_STREQ(GetScriptValue("Version/ProductName").Get(), L"Caf\u00e9 Quest");
}

TEST_F(Languages, FindByExactThenPrimaryId) {
    EXPECT_STREQ(GetLanguageName(7), "German");
    EXPECT_STREQ(GetLanguageName(0x0407), "German");
    EXPECT_STREQ(GetLanguageName(0x0809), "English");
    EXPECT_EQ(FindLanguage(0x0407)->id, 7);
    EXPECT_FALSE(IsLanguageSupported(99));
    EXPECT_EQ(GetLanguageIndex(7), 2u);
    EXPECT_EQ(GetLanguageIndex(99), 1u);      // the default's index
    EXPECT_EQ(GetLanguageIndex(0x0407), 0u);  // supported, but only an exact ID has an index
}

TEST_F(Languages, NamelessLanguageIsHarmless) {
    EXPECT_TRUE(IsLanguageSupported(3));
    EXPECT_EQ(GetLanguageName(3), nullptr);
    EXPECT_EQ(Text(L"localID_CANCEL", 3), L"[Language unsupported!]");
}

TEST_F(Languages, LookupsAndFallbacks) {
    struct Case {
        const wchar_t* key;
        uint16_t id;
        const wchar_t* expected;
    } cases[] = {
        {L"localID_CANCEL", 7, L"Abbrechen"},  // the first German line
        {L"localID_CANCEL", 0x0407, L"Abbrechen"},
        {L"LOCALID_cancel", 9, L"Cancel"},
        {L"CANCEL", 9, L"Cancel"},
        {L"localID_NOSUCH", 9, L"[String 'NOSUCH' not found!]"},
        {L"LOCALID_nosuch", 9, L"[String 'nosuch' not found!]"},
        {L"localID_BACK", 7, L"[String 'BACK' not found!]"},
        {L"localID_CANCEL", 99, L"[Language unsupported!]"},
        {L"localID_NOSUCH", 99, L"[Language unsupported!]"},
        {L"localID_TOKEN", 9, L"upper name"},
        {L"localID_UNTERMINATED", 9, L"[String 'UNTERMINATED' not found!]"},
        {L"localID_NOQUOTE", 9, L"[String 'NOQUOTE' not found!]"},
        {L"localID_BOMMED", 9, L"after a BOM"},
        {L"localID_CRMID", 9, L"kept"},
        {L"localID_ESCAPES", 9, L"Line one\nLine two"},
        {L"localID_ESCAPES", 7, L"say \\\"hi\\\" \\x0d \\\n end"},
        {L"localID_UMLAUT", 7, L"Gr\u00fc\u00dfe \u65e5\u672c \"quoted\" end"},
        {L"localID_TWICE", 9, L"Caf\u00e9 Quest Caf\u00e9 Quest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.key, c.key + wcslen(c.key)) << " " << c.id);
        EXPECT_EQ(Text(c.key, c.id), c.expected);
    }
}

TEST_F(Languages, SetLanguageRefreshesThePatchName) {
    SetLanguage(0x0407);
    EXPECT_EQ(GetCurrentLanguageId(), 7);  // stored as the script's ID
    EXPECT_STREQ(g_PatchName, L"Caf\u00e9 Quest Aktualisierung");
    SetLanguage(99);  // not in the list: stays German
    EXPECT_EQ(GetCurrentLanguageId(), 7);
    SetLanguage(9);
    EXPECT_STREQ(g_PatchName, L"Caf\u00e9 Quest 1.2 Patch");
    // Placeholders have case; printf fields are left for the caller.
    EXPECT_EQ(Text(L"localID_NAMES", 9),
              L"[Caf\u00e9 Quest 1.2 Patch|Caf\u00e9 Quest 1.2 Patch|1.2|%s|%d|%game_name%]");
}

TEST_F(Languages, PlaceholdersAreReplacedInOrder) {
    // The patch name goes in third: its own %GAME_NAME% and %VERSION% stay as
    // written, its %GAME_OR_PATCH_NAME% takes the patch name once more.
    wcscpy(g_PatchName, L"%GAME_NAME%/%VERSION%/%GAME_OR_PATCH_NAME%");
    EXPECT_EQ(Text(L"localID_ORDER", 9),
              L"%GAME_NAME%/%VERSION%/%GAME_NAME%/%VERSION%/%GAME_OR_PATCH_NAME%");
}

TEST_F(Languages, DamagedTableSizeIsRefused) {
    struct Case {
        uint32_t claimedSize;
        const wchar_t* expected;
    } cases[] = {
        {0xFFFFFFFFu, L"[String 'CANCEL' not found!]"},
        {4096, L"Abbrechen"},  // more than is there: the text ends where the bytes do
    };
    FILESYSTEM* mounted = g_LocalFs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claimedSize);
        std::string archive = LocalArchiveWithSize("lang", "cancel.sch", c.claimedSize);
        ASSERT_FALSE(archive.empty());
        g_LocalFs = CreateMemFileSystem(archive.data(), static_cast<uint32_t>(archive.size()));
        ASSERT_NE(g_LocalFs, nullptr);
        EXPECT_EQ(Text(L"localID_CANCEL", 7), c.expected);
        g_LocalFs->Release();
        g_LocalFs = mounted;
    }
}

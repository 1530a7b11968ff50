/*
 * Checks how a SKU id that is too long for its field is cut when the language list is loaded. Each
 * case wraps raw id bytes in a one-language document, parses it, loads the list and compares the
 * wide text kept in the first entry. The same bytes mean other characters under another ANSI code
 * page, so the active page picks the table of cases.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "config/Languages.h"
#include "vornXML/XMLTree.h"

namespace {

struct SkuCase {
    std::string sku;  // bytes in the ANSI code page
    std::wstring expected;
};

// The SKU id the list keeps for a Language element with this SKUID.
std::wstring LoadedSkuId(const std::string& sku) {
    std::string xml =
        "<OrvaneSetup><Languages Default=\"English\"><Language Name=\"English\" "
        "ID=\"9\" SKUID=\"" +
        sku + "\"/></Languages></OrvaneSetup>";
    std::unique_ptr<vorn::XMLTree> tree(
        vorn::ParseXmlTree(xml.data(), static_cast<uint32_t>(xml.size())));
    // The bracketed markers turn a failed step into a readable mismatch, as no case expects such
    // text.
    if (!tree) return L"<not parsed>";
    const vorn::XMLTreeNode* root = tree->FindChild("OrvaneSetup");
    if (!root || !LoadLanguageList(root) || GetLanguageCount() != 1) return L"<no list>";
    return g_Languages[0].skuId;
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::wstring Repeat(const std::wstring& piece, size_t times) {
    std::wstring out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// The field holds 63 characters: a longer SKU id keeps its first 63.
TEST(SkuId, LongIdKeepsWhatFits) {
    // Without the variable the test fails instead of quietly running the western cases under an
    // unintended page.
    const char* expectedAcp = getenv("ORVANE_EXPECT_ACP");
    ASSERT_NE(expectedAcp, nullptr);
    ASSERT_EQ(GetACP(), static_cast<UINT>(atoi(expectedAcp)))
        << "the prefix's code page is not the one asked for";

    const std::string kanji = "\x93\xfa";  // U+65E5 in code page 932
    const SkuCase western[] = {
        {Repeat("A", 63), Repeat(L"A", 63)},
        {Repeat("A", 64), Repeat(L"A", 63)},
        {Repeat("B", 300), Repeat(L"B", 63)},
        {Repeat("\xc9", 80), Repeat(L"\u00c9", 63)},
    };
    // 62 letters and two kanji are 66 bytes but 64 characters, so only the last kanji goes; 61 and
    // two make exactly 63 and stay whole.
    const SkuCase japanese[] = {
        {Repeat("A", 63), Repeat(L"A", 63)},
        {Repeat("A", 64), Repeat(L"A", 63)},
        // Characters count, not bytes, and a double-byte one is never halved.
        {Repeat("A", 62) + kanji + kanji, Repeat(L"A", 62) + L"\u65e5"},
        {Repeat("A", 61) + kanji + kanji, Repeat(L"A", 61) + L"\u65e5\u65e5"},
        {Repeat(kanji, 40), Repeat(L"\u65e5", 40)},
        {Repeat(kanji, 70), Repeat(L"\u65e5", 63)},
    };
    bool isJapanese = GetACP() == 932;
    const SkuCase* cases = isJapanese ? japanese : western;
    size_t count =
        isJapanese ? sizeof(japanese) / sizeof(japanese[0]) : sizeof(western) / sizeof(western[0]);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LoadedSkuId(cases[i].sku), cases[i].expected);
    }
}

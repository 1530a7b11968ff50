#include "config/Languages.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "config/Archives.h"
#include "config/ProgramTexts.h"
#include "config/ScriptReaders.h"
#include "config/SetupScript.h"
#include "config/StringTable.h"
#include "services/StringEdit.h"
#include "vornXML/XMLTree.h"

LanguageInfo* g_Languages = nullptr;
uint32_t g_LanguageCount = 0;
uint16_t g_DefaultLanguageId = 0;
uint16_t g_CurrentLanguageId = 0;
wchar_t g_PatchName[kPatchNameChars] = {};

namespace {

constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
// Its low 10 bits are 0, so it carries no primary language to compare with the list.
constexpr LANGID kSystemDefaultMarker = 0x0800;
constexpr size_t kKeyMax = 255;           // characters of a short key
constexpr size_t kLocalTextChars = 2048;  // a looked-up text, terminator included
constexpr uint32_t kMaxTableBytes = 16u << 20;
constexpr wchar_t kKeyPrefix[] = L"localID_";
constexpr size_t kKeyPrefixLength = 8;

bool StartsWithKeyPrefix(const wchar_t* key) {
    for (size_t i = 0; i < kKeyPrefixLength; ++i) {
        wchar_t a = key[i], b = kKeyPrefix[i];
        if (a >= L'A' && a <= L'Z') a += 32;
        if (b >= L'A' && b <= L'Z') b += 32;
        if (a != b) return false;  // also stops at the key's end
    }
    return true;
}

OwnedWideString NotFound(const wchar_t* shortKey) {
    // The wording takes 9 characters before the key and 13 after it, so with the terminator 23 of
    // the 32 extra are used. The format's precision cuts a longer key to 255.
    wchar_t text[kKeyMax + 32];
    swprintf(text, sizeof(text) / sizeof(text[0]), L"[String '%.255ls' not found!]", shortKey);
    return OwnedWideString(text);
}

// Reads a table whole; null when it is not in the archive. With state: a
// table that is absent is kMissing; one that does not read back whole (or
// is larger than any table) is damaged, not short, and kUnreadable.
char* ReadTable(const wchar_t* shortKey, uint32_t* length, LocalTextState* state = nullptr) {
    LocalTextState ignored;
    if (!state) state = &ignored;
    *state = LocalTextState::kMissing;
    wchar_t name[kKeyMax + 5];
    swprintf(name, sizeof(name) / sizeof(name[0]), L"%ls.sch", shortKey);
    FSFILE* file = g_LocalFs ? g_LocalFs->OpenFile(name) : nullptr;
    if (!file) return nullptr;
    *state = LocalTextState::kUnreadable;
    // A table is a few kilobytes; a larger size is a damaged record, and the
    // terminator's byte must not wrap the allocation's size.
    uint32_t size = file->GetSize();
    char* bytes = size <= kMaxTableBytes ? new (std::nothrow) char[size + 1] : nullptr;
    if (!bytes) {
        file->Close();
        return nullptr;
    }
    *length = file->Read(bytes, size);
    if (*length == size && file->IsWhole()) *state = LocalTextState::kPresent;
    file->Close();
    bytes[*length] = 0;
    return bytes;
}

// Converts to UTF-16 into capacity characters, terminator included; a longer
// text keeps its first capacity - 1 characters (never half a surrogate pair).
void ConvertBounded(UINT codePage, const char* text, wchar_t* out, size_t capacity) {
    out[0] = 0;
    // The count includes the terminator because the length passed is -1: 63 characters need 64 and
    // still fit a capacity of 64.
    int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (needed <= 0) return;
    if (static_cast<size_t>(needed) <= capacity) {
        MultiByteToWideChar(codePage, 0, text, -1, out, static_cast<int>(capacity));
        return;
    }
    // Converted whole first, so a double-byte character is never split.
    std::unique_ptr<wchar_t[]> whole(new (std::nothrow) wchar_t[needed]);
    if (!whole) return;
    MultiByteToWideChar(codePage, 0, text, -1, whole.get(), needed);
    size_t keep = capacity - 1;
    // With capacity 64, a 100-character text keeps 63. If the 63rd is a high surrogate, its other
    // half is cut off, so only 62 stay.
    if (whole[keep - 1] >= 0xD800 && whole[keep - 1] <= 0xDBFF) --keep;
    wmemcpy(out, whole.get(), keep);
    out[keep] = 0;
}

}  // namespace

bool LoadLanguageList(const vorn::XMLTreeNode* scriptRoot) {
    const vorn::XMLTreeNode* section = scriptRoot ? scriptRoot->FindChild("Languages") : nullptr;
    if (!section) return false;
    const char* defaultName = ReadText(section, "Default");

    uint32_t count = 0;
    for (uint32_t i = 0; i < section->GetChildCount(); ++i)
        if (strcmp(section->GetChild(i)->GetName(), "Language") == 0) ++count;
    // A second load (a reloaded script) replaces the list.
    delete[] g_Languages;
    g_Languages = count ? new (std::nothrow) LanguageInfo[count] : nullptr;
    // When the allocation fails the count drops to 0 along with the pointer, so the loop below and
    // later lookups see an empty list.
    g_LanguageCount = g_Languages ? count : 0;
    g_DefaultLanguageId = 0;

    uint32_t filled = 0;
    for (uint32_t i = 0; i < section->GetChildCount() && filled < g_LanguageCount; ++i) {
        const vorn::XMLTreeNode* element = section->GetChild(i);
        if (strcmp(element->GetName(), "Language") != 0) continue;
        LanguageInfo& info = g_Languages[filled++];
        info.name = ReadText(element, "Name");
        info.id = static_cast<uint16_t>(ReadNumber(element, "ID", 0));
        info.skuId[0] = 0;
        if (const char* sku = ReadText(element, "SKUID"))
            ConvertBounded(CP_ACP, sku, info.skuId, kSkuIdChars);
        // A language without a Name is never the default.
        if (defaultName && info.name && strcmp(defaultName, info.name) == 0) {
            g_DefaultLanguageId = info.id;
            // Set directly, so g_PatchName keeps its old text until SetLanguage runs. If no record
            // matches, the current ID stays as it was.
            g_CurrentLanguageId = info.id;
        }
    }
    return true;
}

uint32_t GetLanguageCount() {
    return g_LanguageCount;
}

uint16_t GetLanguageIdAt(uint32_t index) {
    return index < g_LanguageCount ? g_Languages[index].id : 0;
}

const LanguageInfo* FindLanguage(uint16_t id) {
    // Exact matches get a full pass of their own, so an earlier relative cannot win over the right
    // record. For 0x0C07 the second pass compares 7, which also accepts 0x0407.
    for (uint32_t i = 0; i < g_LanguageCount; ++i)
        if (g_Languages[i].id == id) return &g_Languages[i];
    for (uint32_t i = 0; i < g_LanguageCount; ++i)
        if ((g_Languages[i].id & kPrimaryLanguageMask) == (id & kPrimaryLanguageMask))
            return &g_Languages[i];
    return nullptr;
}

bool IsLanguageSupported(uint16_t id) {
    return FindLanguage(id) != nullptr;
}

const char* GetLanguageName(uint16_t id) {
    const LanguageInfo* info = FindLanguage(id);
    return info ? info->name : nullptr;
}

const wchar_t* GetLanguageSkuId(uint16_t id) {
    const LanguageInfo* info = FindLanguage(id);
    return info ? info->skuId : nullptr;
}

uint32_t GetLanguageIndex(uint16_t id) {
    if (!IsLanguageSupported(id)) id = g_DefaultLanguageId;
    for (uint32_t i = 0; i < g_LanguageCount; ++i)
        if (g_Languages[i].id == id) return i;
    return 0;
}

uint16_t GetCurrentLanguageId() {
    return g_CurrentLanguageId;
}

void SetLanguage(uint16_t id) {
    // Stores the record's ID, not the requested one: asking for 0x0C07 when only 0x0407 is listed
    // makes 0x0407 current.
    if (const LanguageInfo* info = FindLanguage(id)) g_CurrentLanguageId = info->id;
    OwnedWideString name = GetLocalString(kTextPatchName, g_CurrentLanguageId);
    // wcsncpy writes no terminator when the text fills the limit, so the last character is set
    // separately.
    wcsncpy(g_PatchName, name.Get(), kPatchNameChars - 1);
    g_PatchName[kPatchNameChars - 1] = 0;
}

void ChooseDefaultLanguage() {
    LANGID id = GetUserDefaultLangID();
    if (id == kSystemDefaultMarker) {
        id = GetSystemDefaultLangID();
        if (id == kSystemDefaultMarker) {
            SetLanguage(g_DefaultLanguageId);
            return;
        }
    }
    // The default is passed explicitly because SetLanguage leaves the current ID alone when it
    // finds no record.
    SetLanguage(IsLanguageSupported(id) ? id : g_DefaultLanguageId);
}

OwnedWideString GetLocalString(const wchar_t* key, uint16_t languageId) {
    if (!key) key = L"";
    const wchar_t* shortKey = StartsWithKeyPrefix(key) ? key + kKeyPrefixLength : key;

    // A nameless language has no entries to match, so it reads as unsupported.
    const char* name = GetLanguageName(languageId);
    if (!name) return OwnedWideString(L"[Language unsupported!]");
    // Checked before ReadTable, whose name buffer has room for no more than this.
    if (wcslen(shortKey) > kKeyMax) return NotFound(shortKey);

    uint32_t length = 0;
    std::unique_ptr<char[]> table(ReadTable(shortKey, &length));
    if (!table) return NotFound(shortKey);
    size_t start = 0, textLength = 0;
    if (FindStringTableEntry(table.get(), length, name, &start, &textLength) !=
        StringTableResult::kFound)
        return NotFound(shortKey);
    char* text = table.get() + start;
    text[textLength] = 0;  // within the table: the entry's line end follows it
    // Each escape shrinks from two bytes to one, so the text can be edited inside the table. A
    // backslash byte is never part of a longer UTF-8 character.
    ReplaceAll("\\n", "\n", text);

    std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[kLocalTextChars]);
    if (!wide) return OwnedWideString();
    ConvertBounded(CP_UTF8, text, wide.get(), kLocalTextChars);
    // text points into the table, so this has to wait for the conversion.
    table.reset();

    OwnedWideString gameName = GetScriptValue("Version/ProductName");
    OwnedWideString version = GetScriptValue("Version/ProductVersion");
    // The replacements run one after another on the same buffer, so a placeholder inside the
    // product name, such as %VERSION%, is resolved by a later step.
    ReplaceEveryBounded(L"%GAME_NAME%", gameName.Get(), wide.get(), kLocalTextChars);
    ReplaceEveryBounded(L"%VERSION%", version.Get(), wide.get(), kLocalTextChars);
    ReplaceEveryBounded(L"%PATCH_NAME%", g_PatchName, wide.get(), kLocalTextChars);
    // The %PATCH_NAME% step leaves this one intact, because here an underscore, not a percent
    // sign, precedes PATCH_NAME.
    ReplaceEveryBounded(L"%GAME_OR_PATCH_NAME%", g_PatchName, wide.get(), kLocalTextChars);
    return OwnedWideString(wide.get());
}

OwnedWideString LocalText(const wchar_t* key) {
    return GetLocalString(key, GetCurrentLanguageId());
}

namespace {

// A key's table for the program-text check, read once for every language.
struct CheckedTable {
    std::unique_ptr<char[]> bytes;
    uint32_t length = 0;
    LocalTextState state = LocalTextState::kMissing;
};

CheckedTable ReadCheckedTable(const wchar_t* key) {
    CheckedTable table;
    const wchar_t* shortKey = StartsWithKeyPrefix(key) ? key + kKeyPrefixLength : key;
    if (wcslen(shortKey) <= kKeyMax) table.bytes.reset(ReadTable(shortKey, &table.length, &table.state));
    return table;
}

LocalTextState StateIn(const CheckedTable& table, uint16_t languageId) {
    const char* name = GetLanguageName(languageId);
    if (!name) return LocalTextState::kMissing;
    if (table.state != LocalTextState::kPresent) return table.state;
    size_t start = 0, textLength = 0;
    return FindStringTableEntry(table.bytes.get(), table.length, name, &start, &textLength) ==
                   StringTableResult::kFound
               ? LocalTextState::kPresent
               : LocalTextState::kMissing;
}

}  // namespace

LocalTextState CheckLocalString(const wchar_t* key, uint16_t languageId) {
    return StateIn(ReadCheckedTable(key), languageId);
}

bool FindMissingProgramText(MissingProgramText* missing) {
    // Each table is read once; the miss reported is the first in language
    // order, then key order.
    bool found = false;
    uint32_t foundLanguage = 0;
    for (const wchar_t* key : kProgramTextWideKeys) {
        const CheckedTable table = ReadCheckedTable(key);
        for (uint32_t i = 0; i < g_LanguageCount && (!found || i < foundLanguage); ++i) {
            LocalTextState state = StateIn(table, g_Languages[i].id);
            if (state == LocalTextState::kPresent) continue;
            found = true;
            foundLanguage = i;
            missing->key = key;
            missing->languageId = g_Languages[i].id;
            missing->state = state;
            break;
        }
    }
    return found;
}

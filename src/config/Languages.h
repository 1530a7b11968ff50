// The languages the script offers, the current language, and the localised
// texts of the string tables ("<short key>.sch" in g_LocalFs, one per key).
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/OwnedWideString.h"

namespace vorn {
class XMLTreeNode;
}

constexpr size_t kSkuIdChars = 64;       // SKU id, terminator included
constexpr size_t kPatchNameChars = 256;  // patch name, terminator included

struct LanguageInfo {
    const char* name;  // Name attribute, owned by the script tree; may be null
    uint16_t id;       // ID attribute as a decimal number; 0 when missing
    wchar_t skuId[kSkuIdChars];
};

extern LanguageInfo* g_Languages;
extern uint32_t g_LanguageCount;
extern uint16_t g_DefaultLanguageId;
extern uint16_t g_CurrentLanguageId;
extern wchar_t g_PatchName[kPatchNameChars];

// Builds the list from the Languages section of scriptRoot. False when the
// root is null or has no Languages child (an empty list is fine).
bool LoadLanguageList(const vorn::XMLTreeNode* scriptRoot);

uint32_t GetLanguageCount();
uint16_t GetLanguageIdAt(uint32_t index);  // 0 for an index past the count

// The record with exactly this ID, else the first whose primary language
// (low 10 bits) agrees, else null.
const LanguageInfo* FindLanguage(uint16_t id);
bool IsLanguageSupported(uint16_t id);
const char* GetLanguageName(uint16_t id);      // null when unsupported
const wchar_t* GetLanguageSkuId(uint16_t id);  // null when unsupported
// Index of the record with exactly this ID (the default language's when the
// ID is unsupported); 0 when there is none.
uint32_t GetLanguageIndex(uint16_t id);
uint16_t GetCurrentLanguageId();

// Makes the language current when it is in the list, and refreshes
// g_PatchName from "localID_patchname" either way.
void SetLanguage(uint16_t id);

// The user's Windows language when the list has it, else the default.
void ChooseDefaultLanguage();

// The key's text in that language with "\n" escapes and the placeholders
// %GAME_NAME%, %VERSION%, %PATCH_NAME% and %GAME_OR_PATCH_NAME% resolved, or
// "[Language unsupported!]" / "[String '<short key>' not found!]".
OwnedWideString GetLocalString(const wchar_t* key, uint16_t languageId);

// The key's text in the current language, as GetLocalString gives it.
OwnedWideString LocalText(const wchar_t* key);

// Whether a key's text can be shown in a language: its table is in LOCAL
// and reads back whole, and has an entry for the language.
enum class LocalTextState { kPresent, kMissing, kUnreadable };
LocalTextState CheckLocalString(const wchar_t* key, uint16_t languageId);

// The first program text that some offered language cannot show, checked
// over every language of the list (any of them can become current: the
// command line, the user's language, the installed product's); false when
// every one can be shown.
struct MissingProgramText {
    const wchar_t* key = nullptr;
    uint16_t languageId = 0;
    LocalTextState state = LocalTextState::kPresent;
};
bool FindMissingProgramText(MissingProgramText* missing);

#include "config/Variables.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "config/InstallPath.h"
#include "config/Languages.h"
#include "config/ScriptReaders.h"
#include "services/SpecialFolders.h"
#include "services/StringEdit.h"

namespace {

constexpr wchar_t kLocalPrefix[] = L"%local:";
constexpr size_t kLocalPrefixLength = 7;
constexpr size_t kLocalKeyMax = 255;
// Texts inside texts deeper than this stay as written.
constexpr int kLocalDepthMax = 16;
// Lookups per call. The depth alone does not bound the work: texts that
// each name the next one four times take 4^depth lookups. References past
// this many stay as written.
constexpr int kLocalLookupsMax = 1024;

// A text inserted by the local pass: which key it came from and where it
// ends now. Inserted texts nest, so they form a stack.
struct InsertedText {
    size_t end;
    wchar_t key[kLocalKeyMax + 1];
};

// The local pass. A reference met again inside its own text (directly or
// through others) is kept as written, which ends any cycle.
void ExpandLocalTexts(wchar_t* text, size_t capacity) {
    InsertedText inserted[kLocalDepthMax];
    int depth = 0;
    int lookups = 0;
    size_t pos = 0;
    while (const wchar_t* ref = wcsstr(text + pos, kLocalPrefix)) {
        size_t start = static_cast<size_t>(ref - text);
        while (depth > 0 && inserted[depth - 1].end <= start) --depth;
        const wchar_t* keyStart = ref + kLocalPrefixLength;
        const wchar_t* close = wcschr(keyStart, L'%');
        if (!close) return;  // no "%" after it: nothing further can close a reference
        size_t keyLength = static_cast<size_t>(close - keyStart);
        size_t refLength = keyLength + kLocalPrefixLength + 1;

        bool expand =
            keyLength <= kLocalKeyMax && depth < kLocalDepthMax && lookups < kLocalLookupsMax;
        wchar_t key[kLocalKeyMax + 1];
        if (expand) {
            wmemcpy(key, keyStart, keyLength);
            key[keyLength] = 0;
            for (int i = 0; i < depth && expand; ++i)
                if (wcscmp(inserted[i].key, key) == 0) expand = false;
        }
        if (!expand) {
            pos = start + refLength;
            continue;
        }
        ++lookups;
        OwnedWideString value = GetLocalString(key, GetCurrentLanguageId());
        if (!ReplaceRange(start, refLength, value.Get(), text, capacity)) {
            pos = start + refLength;  // does not fit: stays as written
            continue;
        }
        // A text that ended inside the reference (its "%local:" closed by
        // what followed it) now ends with the text inserted for it; moving
        // its end by the growth alone could take it below the start.
        size_t refEnd = start + refLength;
        for (int i = 0; i < depth; ++i)
            inserted[i].end = inserted[i].end >= refEnd
                                  ? inserted[i].end - refLength + value.Length()
                                  : start + value.Length();
        inserted[depth].end = start + value.Length();
        wmemcpy(inserted[depth].key, key, keyLength + 1);
        ++depth;
        pos = start;  // the inserted text may hold references of its own
    }
}

bool Contains(const wchar_t* text, const wchar_t* name) {
    return wcsstr(text, name) != nullptr;
}

}  // namespace

wchar_t* ExpandVariables(wchar_t* text, size_t capacity) {
    if (!text || capacity == 0) return text;
    ExpandLocalTexts(text, capacity);

    ReplaceEveryBounded(L"%var:install_path%", g_InstallPath, text, capacity);

    // The shell is asked only when the text names its folder.
    wchar_t folder[kFolderPathChars];
    if (Contains(text, L"%var:programs_path%") && GetProgramsFolder(folder, kFolderPathChars))
        ReplaceEveryBounded(L"%var:programs_path%", folder, text, capacity);
    if (Contains(text, L"%var:desktop_path%") && GetDesktopFolder(folder, kFolderPathChars))
        ReplaceEveryBounded(L"%var:desktop_path%", folder, text, capacity);

    wchar_t languageId[8];
    swprintf(languageId, sizeof(languageId) / sizeof(languageId[0]), L"%u",
             static_cast<unsigned>(GetCurrentLanguageId()));
    ReplaceEveryBounded(L"%var:langid%", languageId, text, capacity);
    return text;
}

OwnedWideString ExpandScriptText(const char* value) {
    if (!value) return OwnedWideString();
    // One buffer per call rather than one for the process, so that the
    // user-interface and install threads may expand at the same time.
    std::unique_ptr<wchar_t[]> work(new (std::nothrow) wchar_t[kExpandWorkChars]);
    if (!work) return OwnedWideString();
    work[0] = 0;
    if (*value && !MultiByteToWideChar(CP_ACP, 0, value, -1, work.get(), kExpandWorkChars)) {
        // Longer than the buffer: converted whole first, then cut to the
        // first kExpandWorkChars - 1 characters, so that a double-byte
        // character is neither halved nor lost with half the text.
        OwnedWideString whole(value);
        size_t keep = whole.Length() < kExpandWorkChars - 1 ? whole.Length() : kExpandWorkChars - 1;
        if (keep > 0 && keep < whole.Length() && whole.Get()[keep - 1] >= 0xD800 &&
            whole.Get()[keep - 1] <= 0xDBFF)
            --keep;
        wmemcpy(work.get(), whole.Get(), keep);
        work[keep] = 0;
    }
    ExpandVariables(work.get(), kExpandWorkChars);
    return OwnedWideString(work.get());
}

bool ReadExpandedText(const vorn::XMLTreeNode* node, const char* name, OwnedWideString* out) {
    const char* value = ReadText(node, name);
    *out = ExpandScriptText(value);
    return value != nullptr;
}

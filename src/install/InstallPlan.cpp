// Install types, their sizes and the installed edition.
#include "install/InstallPlan.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "config/Languages.h"
#include "config/ScriptReaders.h"
#include "config/Variables.h"
#include "vornXML/XMLTree.h"

InstallTypeRecord* g_InstallTypes = nullptr;
uint32_t g_InstallTypeCount = 0;
uint32_t g_SelectedInstallType = 0;
WCHAR g_CurrentSku[kCurrentSkuChars] = {};
bool g_OptDesktopShortcut = false;
bool g_OptReadme = false;
bool g_OptStartGame = false;
bool g_EasyInstall = true;

namespace {

constexpr int64_t kMebibyte = 1048576;

// Copies at most capacity - 1 bytes of an ANSI text without splitting a
// double-byte character, so that a cut name still converts cleanly.
void CopyAnsiCut(char* out, size_t capacity, const char* text) {
    size_t n = 0;
    while (text[n]) {
        size_t step = (IsDBCSLeadByte(BYTE(text[n])) && text[n + 1]) ? 2 : 1;
        if (n + step > capacity - 1) break;
        n += step;
    }
    memcpy(out, text, n);
    out[n] = 0;
}

}  // namespace

bool LoadInstallTypes(const vorn::XMLTreeNode* root) {
    if (!root) return false;
    const vorn::XMLTreeNode* types = root->FindChild("InstallTypes");
    if (!types) return false;
    const char* defaultName = ReadText(types, "Default");

    uint32_t count = 0;
    for (uint32_t i = 0; i < types->GetChildCount(); ++i)
        if (strcmp(types->GetChild(i)->GetName(), "InstallType") == 0) ++count;
    // Built once per run and kept to the end, like every object made at start.
    g_InstallTypes = new (std::nothrow) InstallTypeRecord[count ? count : 1]();
    if (!g_InstallTypes) return false;
    g_InstallTypeCount = count;
    g_SelectedInstallType = 0;

    const vorn::XMLTreeNode* install = root->FindChild("Install");
    FilesSizeCache measured;
    uint32_t defaultIndex = 0;
    uint32_t k = 0;
    for (uint32_t i = 0; i < types->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* type = types->GetChild(i);
        if (strcmp(type->GetName(), "InstallType") != 0) continue;
        const char* name = ReadText(type, "Name");
        const char* description = ReadText(type, "Description");
        if (!name || !description) return false;
        InstallTypeRecord& record = g_InstallTypes[k];
        CopyAnsiCut(record.name, sizeof record.name, name);
        CopyAnsiCut(record.description, sizeof record.description, description);

        // InstallType conditions compare with the type being sized.
        g_SelectedInstallType = k;
        // AddSize is formed in 32 bits (so it lies in -2048..2047 MiB) and
        // then widened; wrapping is defined on the unsigned form.
        int32_t addSize = ReadNumber(type, "AddSize", 0);
        int64_t added = int32_t(uint32_t(addSize) * uint32_t(kMebibyte));
        uint64_t files = ComputeFilesSize(install, &measured);
        // A negative AddSize larger than the files leaves nothing to need,
        // rather than a wrapped size no drive could ever hold.
        if (added < 0 && uint64_t(-added) > files)
            record.sizeBytes = 0;
        else
            record.sizeBytes = files + uint64_t(added);
        record.sizeMB = uint32_t(record.sizeBytes >> 20);

        if (defaultName && strcmp(defaultName, name) == 0) defaultIndex = k;
        ++k;
    }
    g_SelectedInstallType = defaultIndex;
    return true;
}

uint32_t GetInstallTypeCount() {
    return g_InstallTypeCount;
}
const InstallTypeRecord& GetInstallType(uint32_t index) {
    return g_InstallTypes[index];
}
uint64_t GetInstallTypeSize(uint32_t index) {
    return g_InstallTypes[index].sizeBytes;
}
uint32_t GetInstallTypeSizeMB(uint32_t index) {
    return g_InstallTypes[index].sizeMB;
}
void SelectInstallType(uint32_t index) {
    g_SelectedInstallType = index;
}
uint32_t GetSelectedInstallType() {
    return g_SelectedInstallType;
}

const WCHAR* GetInstallTypeText(uint32_t index) {
    InstallTypeRecord& record = g_InstallTypes[index];
    OwnedWideString expanded = ExpandScriptText(record.description);
    WCHAR number[16];
    swprintf(number, 16, L"%d", int32_t(record.sizeMB));
    // Every "%s" becomes the size; the result is cut to the field rather
    // than grown past it.
    const size_t limit = kInstallTypeDisplayChars - 1;
    const WCHAR* in = expanded.Get();
    size_t inLen = wcsnlen(in, limit);  // only the stored part is shown
    size_t n = 0;
    for (size_t i = 0; i < inLen && n < limit;) {
        if (in[i] == L'%' && i + 1 < inLen && in[i + 1] == L's') {
            for (const WCHAR* d = number; *d && n < limit; ++d) record.displayText[n++] = *d;
            i += 2;
        } else {
            record.displayText[n++] = in[i++];
        }
    }
    record.displayText[n] = 0;
    return record.displayText;
}

void SetCurrentSku(const WCHAR* sku) {
    if (!sku) sku = L"";
    size_t n = wcsnlen(sku, kCurrentSkuChars - 1);
    wmemcpy(g_CurrentSku, sku, n);
    g_CurrentSku[n] = 0;
}

const WCHAR* GetCurrentSku() {
    return g_CurrentSku;
}

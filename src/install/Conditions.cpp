// The condition elements of the install tree and the sizes of what they
// select.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "config/Archives.h"
#include "config/ScriptReaders.h"
#include "install/FileTransfer.h"
#include "install/FileTarget.h"
#include "install/InstallPlan.h"
#include "services/Win32Handles.h"
#include "services/WindowsVersion.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"

namespace {

constexpr int64_t kMebibyte = 1048576;
// "Ident" is read as at most 64 bytes.
constexpr int kMediaCenterIdentChars = 32;

bool HoldsPlatform(const vorn::XMLTreeNode* element) {
    OwnedWideString version;
    // Either bound may be absent: a failed read skips its test, so an element with neither
    // attribute holds on every platform.
    if (ReadWideText(element, "MinVersion", &version) && !IsPlatformAtLeast(version.Get(), true))
        return false;
    // A MaxVersion that does not parse compares as false, so it does not
    // restrict.
    if (ReadWideText(element, "MaxVersion", &version) && IsPlatformAtLeast(version.Get(), false))
        return false;
    return true;
}

bool HoldsSku(const vorn::XMLTreeNode* element) {
    const char* id = ReadText(element, "ID");
    if (!id) return false;
    // Two bytes for each UTF-16 unit leave room for multibyte characters. wcstombs writes no
    // terminator when the text fills its limit, so one byte is held back and the end is set by
    // hand.
    char sku[kCurrentSkuChars * 2];
    size_t n = wcstombs(sku, g_CurrentSku, sizeof sku - 1);
    if (n == size_t(-1)) return false;  // an edition that does not convert matches nothing
    sku[n] = 0;
    return strcmp(sku, id) == 0;
}

bool HoldsInstallType(const vorn::XMLTreeNode* element) {
    const char* name = ReadText(element, "Name");
    // The index is checked against the count before the table is read. With no install types
    // loaded, no such condition holds.
    if (!name || !g_InstallTypes || g_SelectedInstallType >= g_InstallTypeCount) return false;
    return strcmp(name, g_InstallTypes[g_SelectedInstallType].name) == 0;
}

}  // namespace

// Presence rests on the key opening and its Ident value being readable; the version numbers are
// extra, and either pointer may be null.
bool IsMediaCenterPresent(int* major, int* minor) {
    WCHAR ident[kMediaCenterIdentChars];
    win::RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Media Center",
                 KEY_QUERY_VALUE) != ERROR_SUCCESS ||
        key.QueryString(L"Ident", ident, kMediaCenterIdentChars) != ERROR_SUCCESS)
        return false;
    // Parts that do not parse stay 0: "6.1" gives 6 and 1, "6" alone gives 6 and 0, and both count
    // as present.
    int a = 0, b = 0;
    swscanf(ident, L"%d.%d", &a, &b);
    if (major) *major = a;
    if (minor) *minor = b;
    return true;
}

// An element of unknown name does not hold, so ComputeFilesSize leaves out everything beneath it.
bool EvaluateCondition(const vorn::XMLTreeNode* element) {
    if (!element) return false;
    const char* name = element->GetName();
    if (vorn::EqualsAsciiNoCase(name, "InstallType")) return HoldsInstallType(element);
    if (vorn::EqualsAsciiNoCase(name, "Platform")) return HoldsPlatform(element);
    if (vorn::EqualsAsciiNoCase(name, "MediaCenter")) return IsMediaCenterPresent(nullptr, nullptr);
    if (vorn::EqualsAsciiNoCase(name, "SKU")) return HoldsSku(element);
    return false;
}

namespace {

// Entries are matched by node address, so a cache serves only while the tree lives. A size also
// depends on the current disc and the files found there, and is not measured again once cached.
uint64_t MeasuredFilesSize(const vorn::XMLTreeNode* files, FilesSizeCache* cache) {
    if (!cache) return GetFilesElementSize(files);
    for (uint32_t i = 0; i < cache->count; ++i)
        if (cache->element[i] == files) return cache->size[i];
    const uint64_t size = GetFilesElementSize(files);
    // A full cache takes no more entries: later elements are measured on each call, which costs
    // time but gives the same kind of result.
    if (cache->count < FilesSizeCache::kRoom) {
        cache->element[cache->count] = files;
        cache->size[cache->count++] = size;
    }
    return size;
}

}  // namespace

// Files elements directly under the node always count; any other child counts only if its
// condition holds, so nested conditions must all hold. With 2 MiB of Files here and 3 MiB inside a
// Platform that holds, the total is 5 MiB; if it does not hold, 2 MiB.
uint64_t ComputeFilesSize(const vorn::XMLTreeNode* node, FilesSizeCache* cache) {
    if (!node) return 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* child = node->GetChild(i);
        if (vorn::EqualsAsciiNoCase(child->GetName(), "Files"))
            total += MeasuredFilesSize(child, cache);
        else if (EvaluateCondition(child))
            total += ComputeFilesSize(child, cache);
    }
    return total;
}

uint64_t GetFilesElementSize(const vorn::XMLTreeNode* files) {
    if (!files) return 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < files->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = files->GetChild(i);
        if (vorn::EqualsAsciiNoCase(entry->GetName(), "Archive")) {
            // Size is in mebibytes and is widened before the multiplication: 5000 gives
            // 5242880000, more than 32 bits hold.
            total += uint64_t(int64_t(ReadInteger(entry, "Size", 0)) * kMebibyte);
            continue;
        }
        if (!vorn::EqualsAsciiNoCase(entry->GetName(), "File")) continue;

        WCHAR source[kFileEntryNameChars];
        ReadFileSource(entry, source);
        uint64_t size = 0;
        // A successful measurement wins over the Size attribute, even for an entry that names
        // another disc.
        if (MeasureSourceFile(g_FileSysFs, source, &size)) {
            total += size;
            continue;
        }
        // Not measurable here: a file on another disc counts as its Size;
        // one missing from the current disc counts nothing.
        if (ReadInteger(entry, "Disk", g_CurrentDisk) != g_CurrentDisk)
            total += uint64_t(int64_t(ReadInteger(entry, "Size", 0)) * kMebibyte);
    }
    return total;
}

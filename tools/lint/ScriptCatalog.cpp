/*
 * Holds the setup script format as constant tables and answers three lookups on them: the entry of
 * an element kind, the kind that a child name stands for under a given parent, and the rules of an
 * attribute. Elements refer to their children by kind, not by pointer, so the format can be
 * recursive: install conditions may hold further conditions. A walk can start at kRoot, take a
 * child name through FindChildKind and use the kind it gets as the next parent. The tables do not
 * change at run time, so the lookups share no mutable state and may come in any order.
 */
#include "ScriptCatalog.h"

#include <cstring>

#include "vornSys/AsciiCase.h"

namespace {

using K = ElementKind;
using T = ValueType;
using N = Need;
using F = FileRole;

// The null name stops the loop in FindAttributeInfo, so an attribute list has to end with this
// entry; without it the search would run past the array.
#define END_ATTRIBUTES \
    { nullptr, T::kText, N::kOptional, F::kNone, 0 }

// An element without attributes still points at a list, so the search needs no null check on the
// pointer and meets the end entry at once.
constexpr AttributeInfo kNoAttributes[] = {END_ATTRIBUTES};
// Other attributes of Version find no entry here; the kOpenAttributes flag in its catalogue entry
// is what makes them acceptable.
constexpr AttributeInfo kVersionAttributes[] = {
    {"ProductName", T::kText, N::kAtLoad, F::kNone, 0},
    {"ProductVersion", T::kVersion, N::kOptional, F::kNone, 0},
    END_ATTRIBUTES};
// The three bitmaps are page pictures and required at load. BackgroundImage is optional and has
// the same kBackground role as the entries below BackgroundImages.
constexpr AttributeInfo kSetupAttributes[] = {
    {"BackgroundImage", T::kText, N::kOptional, F::kBackground, 0},
    {"LanguageSelectBitmap", T::kText, N::kAtLoad, F::kPicture, 0},
    {"PathBitmap", T::kText, N::kAtLoad, F::kPicture, 0},
    {"InstallEndBitmap", T::kText, N::kAtLoad, F::kPicture, 0},
    {"Mutex", T::kText, N::kAtLoad, F::kNone, 0},
    END_ATTRIBUTES};
constexpr AttributeInfo kBackgroundAttributes[] = {
    {"Name", T::kText, N::kOptional, F::kBackground, 0}, END_ATTRIBUTES};
constexpr AttributeInfo kLanguagesAttributes[] = {{"Default", T::kText, N::kAtLoad, F::kNone, 0},
                                                  END_ATTRIBUTES};
// The limit of 63 bytes is for SKUID alone; the 0 of Name and ID means no limit of their own, not
// that they must be empty.
constexpr AttributeInfo kLanguageAttributes[] = {{"Name", T::kText, N::kOptional, F::kNone, 0},
                                                 {"ID", T::kNumber, N::kOptional, F::kNone, 0},
                                                 {"SKUID", T::kText, N::kOptional, F::kNone, 63},
                                                 END_ATTRIBUTES};
constexpr AttributeInfo kInstallTypesAttributes[] = {
    {"Default", T::kText, N::kOptional, F::kNone, 0}, END_ATTRIBUTES};
// A missing Name or Description costs only this install type, whereas a missing kAtLoad value
// keeps the whole setup from starting.
constexpr AttributeInfo kInstallTypeAttributes[] = {
    {"Name", T::kText, N::kEntry, F::kNone, 255},
    {"Description", T::kExpanded, N::kEntry, F::kNone, 255},
    {"AddSize", T::kNumber, N::kOptional, F::kNone, 0},
    END_ATTRIBUTES};
// Each value here is kAtLoad, so a script that leaves out even one, DXInstall or NumDisks
// included, keeps the setup from starting.
constexpr AttributeInfo kInstallAttributes[] = {
    {"InstallFolder", T::kText, N::kAtLoad, F::kNone, 0},
    {"StartMenuFolder", T::kText, N::kAtLoad, F::kNone, 0},
    {"SaveGameFolder", T::kText, N::kAtLoad, F::kNone, 0},
    {"DesktopShortcutName", T::kText, N::kAtLoad, F::kNone, 0},
    {"CompanyRegkey", T::kText, N::kAtLoad, F::kNone, 0},
    {"ProductRegkey", T::kText, N::kAtLoad, F::kNone, 0},
    {"MinPlatformVersion", T::kPlatform, N::kAtLoad, F::kNone, 0},
    {"GameExeName", T::kText, N::kAtLoad, F::kNone, 0},
    {"GameMutex", T::kText, N::kAtLoad, F::kNone, 0},
    {"UninstallExe", T::kText, N::kAtLoad, F::kNone, 0},
    {"DXInstall", T::kText, N::kAtLoad, F::kNone, 0},
    {"NumDisks", T::kNumber, N::kAtLoad, F::kNone, 0},
    END_ATTRIBUTES};
constexpr AttributeInfo kSkuAttributes[] = {{"ID", T::kText, N::kOptional, F::kNone, 0},
                                            END_ATTRIBUTES};
constexpr AttributeInfo kTypeConditionAttributes[] = {{"Name", T::kText, N::kOptional, F::kNone, 0},
                                                      END_ATTRIBUTES};
constexpr AttributeInfo kPlatformAttributes[] = {
    {"MinVersion", T::kPlatform, N::kOptional, F::kNone, 0},
    {"MaxVersion", T::kPlatform, N::kOptional, F::kNone, 0},
    END_ATTRIBUTES};
// Source is the one attribute with the kPayload role, which ties it to a file in FILESYS or on
// disc. Disk and Size are kInteger and may be written in hexadecimal, such as 0x10 for 16;
// NumDisks of Install is a kNumber and may not.
constexpr AttributeInfo kFileAttributes[] = {
    {"Source", T::kText, N::kOptional, F::kPayload, 259},
    {"Target", T::kExpanded, N::kOptional, F::kNone, 0},
    {"TargetPath", T::kExpanded, N::kOptional, F::kNone, 0},
    {"Disk", T::kInteger, N::kOptional, F::kNone, 0},
    {"SkipIfNotFound", T::kBoolean, N::kOptional, F::kNone, 0},
    {"Size", T::kInteger, N::kOptional, F::kNone, 0},
    END_ATTRIBUTES};
// Source has the same length limit as in File but no file role, so nothing here ties it to a
// payload file.
constexpr AttributeInfo kArchiveAttributes[] = {
    {"Source", T::kText, N::kOptional, F::kNone, 259},
    {"TargetPath", T::kExpanded, N::kOptional, F::kNone, 0},
    {"Disk", T::kInteger, N::kOptional, F::kNone, 0},
    {"Size", T::kInteger, N::kOptional, F::kNone, 0},
    END_ATTRIBUTES};
// Target is plain kText here, while the Target of File is kExpanded.
constexpr AttributeInfo kRemoveAttributes[] = {
    {"Target", T::kText, N::kOptional, F::kNone, 0},
    {"TargetPath", T::kExpanded, N::kOptional, F::kNone, 0},
    {"RemoveFolder", T::kNumber, N::kOptional, F::kNone, 0},
    END_ATTRIBUTES};
// Serves shortcuts below Shortcuts as well as those directly in MediaCenter, so a change here
// affects both places.
constexpr AttributeInfo kShortcutAttributes[] = {
    {"LinkPath", T::kExpanded, N::kEntry, F::kNone, 0},
    {"LinkFile", T::kExpanded, N::kEntry, F::kNone, 0},
    {"TargetPath", T::kExpanded, N::kOptional, F::kNone, 0},
    {"TargetFile", T::kExpanded, N::kOptional, F::kNone, 0},
    {"Arguments", T::kExpanded, N::kOptional, F::kNone, 0},
    {"WorkingDir", T::kExpanded, N::kOptional, F::kNone, 0},
    {"Description", T::kExpanded, N::kOptional, F::kNone, 0},
    {"SkipIfNotFound", T::kBoolean, N::kOptional, F::kNone, 0},
    END_ATTRIBUTES};
constexpr AttributeInfo kInternetShortcutAttributes[] = {
    {"Path", T::kExpanded, N::kEntry, F::kNone, 0},
    {"Name", T::kExpanded, N::kEntry, F::kNone, 0},
    {"URL", T::kExpanded, N::kEntry, F::kNone, 0},
    END_ATTRIBUTES};
// RichGameHeader is a kFlag, so anything but "true" counts as false; a kBoolean such as
// SkipIfNotFound has two valid words.
constexpr AttributeInfo kFileTypeAttributes[] = {
    {"Extension", T::kExpanded, N::kEntry, F::kNone, 0},
    {"Description", T::kExpanded, N::kEntry, F::kNone, 0},
    {"RegkeyName", T::kExpanded, N::kEntry, F::kNone, 0},
    {"OpenCommand", T::kExpanded, N::kOptional, F::kNone, 0},
    {"OpenArguments", T::kExpanded, N::kOptional, F::kNone, 0},
    {"IconFile", T::kExpanded, N::kOptional, F::kNone, 0},
    {"IconID", T::kNumber, N::kOptional, F::kNone, 0},
    {"RichGameHeader", T::kFlag, N::kOptional, F::kNone, 0},
    END_ATTRIBUTES};
constexpr AttributeInfo kMediaCenterLinkAttributes[] = {
    {"Name", T::kExpanded, N::kEntry, F::kNone, 1023},
    {"TargetPath", T::kExpanded, N::kEntry, F::kNone, 1023},
    {"TargetFile", T::kExpanded, N::kEntry, F::kNone, 1023},
    END_ATTRIBUTES};

// The part that two child lists share, so that a kind added here becomes valid in both. It has no
// end mark: the list that uses it appends its own kinds and then kCount.
#define TREE_ITEMS                                                                       \
    K::kSku, K::kTypeCondition, K::kPlatform, K::kMediaCenter, K::kFiles, K::kShortcuts, \
        K::kInternetShortcuts, K::kFileTypes, K::kGameExplorerTasks

// kCount doubles as the end mark of a child list. FindChildKind tests for it before it looks up a
// kind, as kCount has no catalogue entry.
constexpr K kNoChildren[] = {K::kCount};
constexpr K kRootChildren[] = {K::kVersion, K::kSetup,     K::kLanguages, K::kInstallTypes,
                               K::kInstall, K::kUninstall, K::kCount};
constexpr K kSetupChildren[] = {K::kBackgroundImages, K::kCount};
// BackgroundImage matches any name, so a kind listed after it would never be reached.
constexpr K kBackgroundChildren[] = {K::kBackgroundImage, K::kCount};
constexpr K kLanguagesChildren[] = {K::kLanguage, K::kCount};
constexpr K kInstallTypesChildren[] = {K::kInstallType, K::kCount};
// Install, Uninstall and the conditions SKU, InstallType and Platform all use this list, which
// names those conditions again; that is how they nest to any depth.
constexpr K kTreeChildren[] = {TREE_ITEMS, K::kCount};
// The two extra kinds must stand directly in MediaCenter: a SKU inside it has kTreeChildren again,
// so a MediaCenterLink within that SKU is not found.
constexpr K kMediaCenterChildren[] = {TREE_ITEMS, K::kShortcut, K::kMediaCenterLink, K::kCount};
constexpr K kFilesChildren[] = {K::kFile, K::kArchive, K::kRemove, K::kCount};
constexpr K kShortcutsChildren[] = {K::kShortcut, K::kCount};
constexpr K kInternetShortcutsChildren[] = {K::kInternetShortcut, K::kCount};
constexpr K kFileTypesChildren[] = {K::kFileType, K::kCount};
constexpr K kMediaCenterLinkChildren[] = {K::kApplication, K::kCount};

// Indexed by the numeric value of ElementKind, so the entries must keep the order of the enum. Two
// kinds are spelled InstallType: the entry below InstallTypes is compared exactly, the condition
// without regard to case, and the parent decides which one is meant.
constexpr ElementInfo kCatalog[] = {
    {K::kRoot, "OrvaneSetup", NameRule::kNoCase, 0, kRootChildren, kNoAttributes},
    {K::kVersion, "Version", NameRule::kNoCase, kOpenAttributes, kNoChildren, kVersionAttributes},
    {K::kSetup, "Setup", NameRule::kNoCase, 0, kSetupChildren, kSetupAttributes},
    {K::kBackgroundImages, "BackgroundImages", NameRule::kNoCase, 0, kBackgroundChildren,
     kNoAttributes},
    {K::kBackgroundImage, "BackgroundImage", NameRule::kAny, 0, kNoChildren, kBackgroundAttributes},
    {K::kLanguages, "Languages", NameRule::kNoCase, 0, kLanguagesChildren, kLanguagesAttributes},
    {K::kLanguage, "Language", NameRule::kExact, 0, kNoChildren, kLanguageAttributes},
    {K::kInstallTypes, "InstallTypes", NameRule::kNoCase, 0, kInstallTypesChildren,
     kInstallTypesAttributes},
    {K::kInstallType, "InstallType", NameRule::kExact, 0, kNoChildren, kInstallTypeAttributes},
    {K::kInstall, "Install", NameRule::kNoCase, 0, kTreeChildren, kInstallAttributes},
    {K::kUninstall, "Uninstall", NameRule::kNoCase, 0, kTreeChildren, kNoAttributes},
    {K::kSku, "SKU", NameRule::kNoCase, kCondition, kTreeChildren, kSkuAttributes},
    {K::kTypeCondition, "InstallType", NameRule::kNoCase, kCondition, kTreeChildren,
     kTypeConditionAttributes},
    {K::kPlatform, "Platform", NameRule::kNoCase, kCondition, kTreeChildren, kPlatformAttributes},
    {K::kMediaCenter, "MediaCenter", NameRule::kNoCase, kCondition | kSection, kMediaCenterChildren,
     kNoAttributes},
    {K::kFiles, "Files", NameRule::kNoCase, kSection, kFilesChildren, kNoAttributes},
    {K::kFile, "File", NameRule::kNoCase, 0, kNoChildren, kFileAttributes},
    {K::kArchive, "Archive", NameRule::kNoCase, 0, kNoChildren, kArchiveAttributes},
    {K::kRemove, "Remove", NameRule::kNoCase, 0, kNoChildren, kRemoveAttributes},
    {K::kShortcuts, "Shortcuts", NameRule::kNoCase, kSection, kShortcutsChildren, kNoAttributes},
    {K::kShortcut, "Shortcut", NameRule::kNoCase, 0, kNoChildren, kShortcutAttributes},
    {K::kInternetShortcuts, "InternetShortcuts", NameRule::kNoCase, kSection,
     kInternetShortcutsChildren, kNoAttributes},
    {K::kInternetShortcut, "InternetShortcut", NameRule::kExact, 0, kNoChildren,
     kInternetShortcutAttributes},
    {K::kFileTypes, "FileTypes", NameRule::kNoCase, kSection, kFileTypesChildren, kNoAttributes},
    {K::kFileType, "FileType", NameRule::kExact, 0, kNoChildren, kFileTypeAttributes},
    {K::kMediaCenterLink, "MediaCenterLink", NameRule::kNoCase, 0, kMediaCenterLinkChildren,
     kMediaCenterLinkAttributes},
    // Written out whole as the application description file.
    {K::kApplication, "application", NameRule::kNoCase, kOpenAttributes | kOpenContent, kNoChildren,
     kNoAttributes},
    // Accepted in scripts; no pass is made for it.
    {K::kGameExplorerTasks, "GameExplorerTasks", NameRule::kNoCase,
     kSection | kOpenAttributes | kOpenContent, kNoChildren, kNoAttributes},
};
// Only the number of entries is compared; their order is kept by hand, with the kind in the first
// field as the guide.
static_assert(sizeof(kCatalog) / sizeof(kCatalog[0]) == static_cast<size_t>(K::kCount),
              "one catalogue entry per element kind");

// By these rules "installtype" is accepted for the condition but refused for the entry below
// InstallTypes.
bool NameMatches(const ElementInfo& info, const char* name) {
    switch (info.rule) {
        case NameRule::kAny:
            return true;
        case NameRule::kExact:
            return strcmp(info.name, name) == 0;
        case NameRule::kNoCase:
            break;
    }
    // Only kNoCase gets here; standing after the switch, this line gives every path a return
    // value.
    return vorn::EqualsAsciiNoCase(info.name, name);
}

}  // namespace

// The kind must be a real one, as kCount would index one past the end. The reference stays valid
// for the whole run.
const ElementInfo& GetElementInfo(ElementKind kind) {
    return kCatalog[static_cast<size_t>(kind)];
}

// Looks only at the children of this parent, and the first match in the list wins. On false,
// *child keeps its old value.
bool FindChildKind(ElementKind parent, const char* name, ElementKind* child) {
    for (const ElementKind* k = GetElementInfo(parent).children; *k != K::kCount; ++k) {
        if (NameMatches(GetElementInfo(*k), name)) {
            *child = *k;
            return true;
        }
    }
    return false;
}

// Attribute names ignore ASCII case whatever NameRule the element itself has. Null alone does not
// make an attribute wrong: application has no entries at all, and its kOpenAttributes flag, which
// the caller has to test, accepts any.
const AttributeInfo* FindAttributeInfo(ElementKind kind, const char* name) {
    for (const AttributeInfo* a = GetElementInfo(kind).attributes; a->name; ++a)
        if (vorn::EqualsAsciiNoCase(a->name, name)) return a;
    return nullptr;
}

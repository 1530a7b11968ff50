/*
 * Holds the constant tables that say which elements a script may contain, which children and
 * attributes each may have, and how names compare. An element kind is the index of its catalogue
 * entry, which points to a child list closed by kCount and an attribute list closed by a null
 * name. A caller starts at the root kind, turns a child's name into a kind with FindChildKind, and
 * looks up attributes under that kind. The parent belongs to the lookup because InstallType means
 * a type under InstallTypes and a condition under Install. The tables are constant, so returned
 * references and pointers stay valid.
 */
#include "ScriptCatalog.h"

#include <cstring>

#include "vornSys/AsciiCase.h"

namespace {

using K = ElementKind;
using T = ValueType;
using N = Need;
using F = FileRole;

// Closes an attribute list. Loops over these lists have no count and stop at the null name, so a
// list without this line would be read past its end, and entries placed after it would never be
// seen.
#define END_ATTRIBUTES \
    { nullptr, T::kText, N::kOptional, F::kNone, 0, nullptr, nullptr }

// An element without attributes still gets a closed list, so the loops need no test for a null
// pointer.
constexpr AttributeInfo kNoAttributes[] = {END_ATTRIBUTES};
// The element is marked kOpenAttributes, so the walk accepts names beyond these two without a
// finding. These two are still checked against their types.
constexpr AttributeInfo kVersionAttributes[] = {
    {"ProductName", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The product's name: %GAME_NAME% in the texts, and the name of the uninstall entry."},
    {"ProductVersion", T::kVersion, N::kOptional, F::kNone, 0, "0.0",
     "The version the patch brings: %VERSION% in the texts; the setup refuses to run when the "
     "installed product is at this version or later, and writes it to the registry at the end."},
    END_ATTRIBUTES};
// The roles drive the walk's file checks: kBackground counts the value as a background candidate,
// kPicture has it looked up in FILESYS and checked as a picture. A need of kAtLoad gives no
// finding in the walk's search for missing entries, which looks at kEntry alone.
constexpr AttributeInfo kSetupAttributes[] = {
    {"BackgroundImage", T::kText, N::kOptional, F::kBackground, 0, nullptr,
     "A JPEG in FILESYS, the first background candidate: the setup shows the candidate whose shape "
     "is closest to the screen's and skips those that do not load."},
    {"LanguageSelectBitmap", T::kText, N::kAtLoad, F::kPicture, 0, nullptr,
     "The picture of the language page: an uncompressed BMP in FILESYS."},
    {"PathBitmap", T::kText, N::kAtLoad, F::kPicture, 0, nullptr,
     "The picture of the folder page: an uncompressed BMP in FILESYS."},
    {"InstallEndBitmap", T::kText, N::kAtLoad, F::kPicture, 0, nullptr,
     "The picture of the last page: an uncompressed BMP in FILESYS."},
    {"Mutex", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The name of the mutex that keeps a second copy of the setup from starting."},
    END_ATTRIBUTES};
// The walk fetches this attribute by its name, not by its role, so a new name here needs the same
// change in CheckEntry.
constexpr AttributeInfo kBackgroundAttributes[] = {
    {"Name", T::kText, N::kOptional, F::kBackground, 0, nullptr,
     "A further background candidate, a JPEG in FILESYS."},
    END_ATTRIBUTES};
// The value is compared with the languages' names, case included, after the walk. An empty Default
// is passed over by that comparison.
constexpr AttributeInfo kLanguagesAttributes[] = {
    {"Default", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The Name of the language used when the user's own is not offered."},
    END_ATTRIBUTES};
// Name and ID are kOptional because their absence has findings of its own: the walk warns about a
// missing ID, and WalkScript about a missing Name. With kEntry they would also be reported as
// errors that stop the setup.
constexpr AttributeInfo kLanguageAttributes[] = {
    {"Name", T::kText, N::kOptional, F::kNone, 0, nullptr,
     "The language's name: its string-table lines begin with lang_ and the name in lower case, and "
     "its licence text is eula_<Name>.txt."},
    {"ID", T::kNumber, N::kOptional, F::kNone, 0, "0",
     "The Windows language ID (decimal), matched against the user's language."},
    {"SKUID", T::kText, N::kOptional, F::kNone, 63, nullptr,
     "The edition of the language; the setup refuses to run when the installed edition is none of "
     "these."},
    END_ATTRIBUTES};
// When given, it must equal the Name of a listed type, case included, or the walk warns.
constexpr AttributeInfo kInstallTypesAttributes[] = {
    {"Default", T::kText, N::kOptional, F::kNone, 0, nullptr,
     "The Name of the install type chosen at first (else the first)."},
    END_ATTRIBUTES};
// Description is kExpanded and Name is not. A %local: reference in Description is therefore
// recorded as a string-table key, while the same reference in Name gives a warning that it stays
// as written.
constexpr AttributeInfo kInstallTypeAttributes[] = {
    {"Name", T::kText, N::kEntry, F::kNone, 255, nullptr,
     "The type's name, which <InstallType> conditions compare with (case counts)."},
    {"Description", T::kExpanded, N::kEntry, F::kNone, 255, nullptr,
     "The text shown for the type; each %s in it becomes the type's size in MB."},
    {"AddSize", T::kNumber, N::kOptional, F::kNone, 0, "0",
     "MiB added to the size of the type's files (negative to subtract)."},
    END_ATTRIBUTES};
// None of these is kExpanded, so a %local: reference in any of them is reported. InstallFolder and
// NumDisks have further checks in the walk, and a NumDisks above 1 also keeps it from reporting
// payload files that are not in FILESYS.
constexpr AttributeInfo kInstallAttributes[] = {
    {"InstallFolder", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "Appended as written to the Program Files folder to give the proposed folder; begin it with a "
     "backslash."},
    {"StartMenuFolder", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The Start-menu folder of the product."},
    {"SaveGameFolder", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The saved-games folder, in the user's documents."},
    {"DesktopShortcutName", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The name of the desktop shortcut that the last page offers."},
    {"CompanyRegkey", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The company's key under HKLM\\Software, where the product is found and its version written."},
    {"ProductRegkey", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The product's key under the company's key."},
    {"MinPlatformVersion", T::kPlatform, N::kAtLoad, F::kNone, 0, nullptr,
     "The oldest Windows the product runs on; an older one gets a question whether to go on."},
    {"GameExeName", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The game program in the installation folder, started from the last page."},
    {"GameMutex", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The game's mutex: while it exists the setup asks to close the game and ends."},
    {"UninstallExe", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The uninstaller, named in the uninstall entry."},
    {"DXInstall", T::kText, N::kAtLoad, F::kNone, 0, nullptr,
     "The DirectX installer on the medium."},
    {"NumDisks", T::kNumber, N::kAtLoad, F::kNone, 0, nullptr, "The number of discs (at least 1)."},
    END_ATTRIBUTES};
// Kept optional here because a SKU without ID is reported as a condition that never holds, which
// says more than a missing entry would.
constexpr AttributeInfo kSkuAttributes[] = {
    {"ID", T::kText, N::kOptional, F::kNone, 0, nullptr,
     "The content is installed when the installed edition has this ID."},
    END_ATTRIBUTES};
// Separate from the table of the install types, although both elements are written InstallType in
// a script: a condition needs no Description and has no size.
constexpr AttributeInfo kTypeConditionAttributes[] = {
    {"Name", T::kText, N::kOptional, F::kNone, 0, nullptr,
     "The content is installed when the chosen install type has this Name."},
    END_ATTRIBUTES};
// Either bound may be left out, and the side without one keeps the limit of the enclosing
// conditions. MinVersion="6.0" alone means 6.0 and everything later that the outer range allows.
constexpr AttributeInfo kPlatformAttributes[] = {
    {"MinVersion", T::kPlatform, N::kOptional, F::kNone, 0, nullptr,
     "The content is installed on this Windows version and later."},
    {"MaxVersion", T::kPlatform, N::kOptional, F::kNone, 0, nullptr,
     "The content is installed on this Windows version and earlier."},
    END_ATTRIBUTES};
// Source is kOptional because its absence matters only where the file would be installed and not
// skipped; the walk decides that from SkipIfNotFound and the context. The presence of Disk,
// whatever its value, turns off the report of a file that is not in FILESYS.
constexpr AttributeInfo kFileAttributes[] = {
    {"Source", T::kText, N::kOptional, F::kPayload, 259, nullptr,
     "The file: in FILESYS, else on the disc, relative to the setup's folder."},
    {"Target", T::kExpanded, N::kOptional, F::kNone, 0, nullptr,
     "Where it goes, relative to the installation folder (or TargetPath); by default the name of "
     "Source."},
    {"TargetPath", T::kExpanded, N::kOptional, F::kNone, 0, nullptr,
     "The folder it goes to instead of the installation folder."},
    {"Disk", T::kInteger, N::kOptional, F::kNone, 0, nullptr,
     "The disc it is on; by default the current one."},
    {"SkipIfNotFound", T::kBoolean, N::kOptional, F::kNone, 0, "false",
     "true: a missing source is skipped instead of stopping the setup."},
    {"Size", T::kInteger, N::kOptional, F::kNone, 0, "0",
     "Its size in MiB for the disk-space check, for a file on a disc."},
    END_ATTRIBUTES};
// Source has no file role and the walk does not look for it in FILESYS, as the archive lies on the
// disc.
constexpr AttributeInfo kArchiveAttributes[] = {
    {"Source", T::kText, N::kOptional, F::kNone, 259, nullptr,
     "A RAR archive on the disc (the first volume of a set), relative to the setup's folder."},
    {"TargetPath", T::kExpanded, N::kOptional, F::kNone, 0, nullptr,
     "The folder it is extracted into; by default the installation folder."},
    {"Disk", T::kInteger, N::kOptional, F::kNone, 0, nullptr,
     "The disc of its first volume; by default the current one."},
    {"Size", T::kInteger, N::kOptional, F::kNone, 0, "0",
     "Its unpacked size in MiB for the disk-space check."},
    END_ATTRIBUTES};
// Target is plain text while TargetPath is expanded, so a text reference belongs in the folder and
// not in the pattern. RemoveFolder is a number and takes 1, unlike the true and false of
// SkipIfNotFound.
constexpr AttributeInfo kRemoveAttributes[] = {
    {"Target", T::kText, N::kOptional, F::kNone, 0, nullptr,
     "A file name or wildcard pattern that removal deletes."},
    {"TargetPath", T::kExpanded, N::kOptional, F::kNone, 0, nullptr,
     "The folder of Target; by default the installation folder."},
    {"RemoveFolder", T::kNumber, N::kOptional, F::kNone, 0, "0",
     "1: the folder is removed as well."},
    END_ATTRIBUTES};
// Serves the links in Shortcuts and those directly inside MediaCenter, because both child lists
// name the same kind. Only the place and name of the link are required; a link without a target
// gives no missing-entry finding.
constexpr AttributeInfo kShortcutAttributes[] = {
    {"LinkPath", T::kExpanded, N::kEntry, F::kNone, 0, nullptr, "The folder of the link."},
    {"LinkFile", T::kExpanded, N::kEntry, F::kNone, 0, nullptr, "The link's file name (Name.lnk)."},
    {"TargetPath", T::kExpanded, N::kOptional, F::kNone, 0, nullptr,
     "The folder of the program it starts."},
    {"TargetFile", T::kExpanded, N::kOptional, F::kNone, 0, nullptr, "The program it starts."},
    {"Arguments", T::kExpanded, N::kOptional, F::kNone, 0, nullptr, "The command-line arguments."},
    {"WorkingDir", T::kExpanded, N::kOptional, F::kNone, 0, nullptr, "The working folder."},
    {"Description", T::kExpanded, N::kOptional, F::kNone, 0, nullptr,
     "The link's description (its tooltip)."},
    {"SkipIfNotFound", T::kBoolean, N::kOptional, F::kNone, 0, "false",
     "true: no link when the target is missing."},
    END_ATTRIBUTES};
// All three are required: leaving one out or empty is an error in the walk.
constexpr AttributeInfo kInternetShortcutAttributes[] = {
    {"Path", T::kExpanded, N::kEntry, F::kNone, 0, nullptr, "The folder of the .url file."},
    {"Name", T::kExpanded, N::kEntry, F::kNone, 0, nullptr, "Its name, without .url."},
    {"URL", T::kExpanded, N::kEntry, F::kNone, 0, nullptr, "The address it opens."},
    END_ATTRIBUTES};
// The first three are required. The walk also wants a leading dot on Extension, but accepts a
// leading % because the expanded text is not known then.
constexpr AttributeInfo kFileTypeAttributes[] = {
    {"Extension", T::kExpanded, N::kEntry, F::kNone, 0, nullptr,
     "The extension, with its dot (.sav)."},
    {"Description", T::kExpanded, N::kEntry, F::kNone, 0, nullptr, "The file type's description."},
    {"RegkeyName", T::kExpanded, N::kEntry, F::kNone, 0, nullptr,
     "The file type's key under HKEY_CLASSES_ROOT."},
    {"OpenCommand", T::kExpanded, N::kOptional, F::kNone, 0, nullptr,
     "The program that opens the files."},
    {"OpenArguments", T::kExpanded, N::kOptional, F::kNone, 0, nullptr,
     "Its arguments (with \"%1\" for the file)."},
    {"IconFile", T::kExpanded, N::kOptional, F::kNone, 0, nullptr, "The file that holds the icon."},
    {"IconID", T::kNumber, N::kOptional, F::kNone, 0, "0", "The icon's resource ID in IconFile."},
    {"RichGameHeader", T::kFlag, N::kOptional, F::kNone, 0, "false",
     "true: the files get the game-save preview handler."},
    END_ATTRIBUTES};
// The required application child cannot be expressed in an attribute table, so the walk looks for
// it separately.
constexpr AttributeInfo kMediaCenterLinkAttributes[] = {
    {"Name", T::kExpanded, N::kEntry, F::kNone, 1023, nullptr, "The entry's name."},
    {"TargetPath", T::kExpanded, N::kEntry, F::kNone, 1023, nullptr,
     "The folder of the program it starts."},
    {"TargetFile", T::kExpanded, N::kEntry, F::kNone, 1023, nullptr, "The program it starts."},
    END_ATTRIBUTES};

// The conditions and sections that may stand in an install tree. It is a macro so that two child
// lists can share it, and it has no closing kCount: each list adds its own items and then the end
// mark.
#define TREE_ITEMS                                                                       \
    K::kSku, K::kTypeCondition, K::kPlatform, K::kMediaCenter, K::kFiles, K::kShortcuts, \
        K::kInternetShortcuts, K::kFileTypes, K::kGameExplorerTasks

// kCount is no element. It ends each child list here, and it also gives the number of kinds that
// the catalogue must have.
constexpr K kNoChildren[] = {K::kCount};
// Only these sections are read under the root; the walk reports any other name there as an unknown
// section.
constexpr K kRootChildren[] = {K::kVersion, K::kSetup,     K::kLanguages, K::kInstallTypes,
                               K::kInstall, K::kUninstall, K::kCount};
constexpr K kSetupChildren[] = {K::kBackgroundImages, K::kCount};
// This kind matches every name, so FindChildKind succeeds for each child of BackgroundImages and
// none is reported as unknown.
constexpr K kBackgroundChildren[] = {K::kBackgroundImage, K::kCount};
constexpr K kLanguagesChildren[] = {K::kLanguage, K::kCount};
// Lists the install type itself, not the condition of the same name, which stands in the tree
// lists.
constexpr K kInstallTypesChildren[] = {K::kInstallType, K::kCount};
// Shared by Install, Uninstall and the SKU, InstallType and Platform conditions, which is why
// conditions can be nested to any depth. A kind added to TREE_ITEMS becomes valid in all of them
// and in MediaCenter.
constexpr K kTreeChildren[] = {TREE_ITEMS, K::kCount};
// MediaCenter is a condition as well as a section, so it takes the whole tree and its own entries
// too.
constexpr K kMediaCenterChildren[] = {TREE_ITEMS, K::kShortcut, K::kMediaCenterLink, K::kCount};
// Has no tree items, so a condition inside Files is not found and the walk reports it as
// misplaced. The same holds for the other plain sections: conditions go around them.
constexpr K kFilesChildren[] = {K::kFile, K::kArchive, K::kRemove, K::kCount};
constexpr K kShortcutsChildren[] = {K::kShortcut, K::kCount};
constexpr K kInternetShortcutsChildren[] = {K::kInternetShortcut, K::kCount};
constexpr K kFileTypesChildren[] = {K::kFileType, K::kCount};
constexpr K kMediaCenterLinkChildren[] = {K::kApplication, K::kCount};

// Each entry gives the kind, the name in scripts, how that name compares, the flags, the children,
// the attributes, a description and an example. The entries must follow the order of the
// ElementKind values, because GetElementInfo takes the kind as an index and does not look at the
// first field.
constexpr ElementInfo kCatalog[] = {
    {K::kRoot, "OrvaneSetup", NameRule::kNoCase, 0, kRootChildren, kNoAttributes,
     "The root of each script file. The first file is taken whole; each later file adds its "
     "sections, and a section may stand in one file only.",
     "<OrvaneSetup>\n  <Version .../>\n  <Install ...>...</Install>\n</OrvaneSetup>"},
    {K::kVersion, "Version", NameRule::kNoCase, kOpenAttributes, kNoChildren, kVersionAttributes,
     "The product and the version the patch brings. Further attributes are allowed and ignored.",
     "<Version ProductName=\"Ember Isle\" ProductVersion=\"1.2\"/>"},
    {K::kSetup, "Setup", NameRule::kNoCase, 0, kSetupChildren, kSetupAttributes,
     "The setup's own pictures and its mutex.",
     "<Setup BackgroundImage=\"back_4x3.jpg\" LanguageSelectBitmap=\"lang.bmp\"\n       "
     "PathBitmap=\"path.bmp\" InstallEndBitmap=\"end.bmp\" Mutex=\"EmberIslePatchSetup\"/>"},
    {K::kBackgroundImages, "BackgroundImages", NameRule::kNoCase, 0, kBackgroundChildren,
     kNoAttributes, "Further background candidates, one child element each (of any name).",
     "<BackgroundImages><BackgroundImage Name=\"back_16x9.jpg\"/></BackgroundImages>"},
    {K::kBackgroundImage, "BackgroundImage", NameRule::kAny, 0, kNoChildren, kBackgroundAttributes,
     "A background candidate. The setup reads every child of BackgroundImages, whatever its name.",
     "<BackgroundImage Name=\"back_16x9.jpg\"/>"},
    {K::kLanguages, "Languages", NameRule::kNoCase, 0, kLanguagesChildren, kLanguagesAttributes,
     "The languages the setup offers.", "<Languages Default=\"English\">...</Languages>"},
    {K::kLanguage, "Language", NameRule::kExact, 0, kNoChildren, kLanguageAttributes,
     "One language (the name is spelled exactly so).",
     "<Language Name=\"English\" ID=\"9\" SKUID=\"EMBER_EN\"/>"},
    {K::kInstallTypes, "InstallTypes", NameRule::kNoCase, 0, kInstallTypesChildren,
     kInstallTypesAttributes, "The install types the type page offers.",
     "<InstallTypes Default=\"Full\">...</InstallTypes>"},
    {K::kInstallType, "InstallType", NameRule::kExact, 0, kNoChildren, kInstallTypeAttributes,
     "One install type (spelled exactly so); its size is that of the files it installs, plus "
     "AddSize.",
     "<InstallType Name=\"Full\" Description=\"%local:localID_INSTALL_MAXIMUM%\"/>"},
    {K::kInstall, "Install", NameRule::kNoCase, 0, kTreeChildren, kInstallAttributes,
     "What the setup installs: the product's settings, and a tree of conditions and sections that "
     "the install passes walk in order.",
     "<Install InstallFolder=\"\\Kestrel Forge\\Ember Isle\" ... NumDisks=\"1\">\n  <Files><File "
     "Source=\"EmberIsle.exe\"/></Files>\n</Install>"},
    {K::kUninstall, "Uninstall", NameRule::kNoCase, 0, kTreeChildren, kNoAttributes,
     "What removal deletes beyond the files that were installed: a tree like Install's.",
     "<Uninstall><Files><Remove Target=\"*.tmp\"/></Files></Uninstall>"},
    {K::kSku, "SKU", NameRule::kNoCase, kCondition, kTreeChildren, kSkuAttributes,
     "A condition: its content applies to one edition.",
     "<SKU ID=\"EMBER_JP\"><Files>...</Files></SKU>"},
    {K::kTypeCondition, "InstallType", NameRule::kNoCase, kCondition, kTreeChildren,
     kTypeConditionAttributes,
     "A condition inside Install or Uninstall: its content applies to one install type.",
     "<InstallType Name=\"Full\"><Files>...</Files></InstallType>"},
    {K::kPlatform, "Platform", NameRule::kNoCase, kCondition, kTreeChildren, kPlatformAttributes,
     "A condition: its content applies to a range of Windows versions.",
     "<Platform MinVersion=\"6.0\"><Files>...</Files></Platform>"},
    {K::kMediaCenter, "MediaCenter", NameRule::kNoCase, kCondition | kSection, kMediaCenterChildren,
     kNoAttributes,
     "A condition and a section: its content applies where Windows Media Center is present, and it "
     "holds the Media Center entries.",
     "<MediaCenter><MediaCenterLink ...>...</MediaCenterLink></MediaCenter>"},
    {K::kFiles, "Files", NameRule::kNoCase, kSection, kFilesChildren, kNoAttributes,
     "A section: files to copy, archives to extract, and (in Uninstall) files to remove.",
     "<Files><File Source=\"levels.pak\" Target=\"Data\\levels.pak\"/></Files>"},
    {K::kFile, "File", NameRule::kNoCase, 0, kNoChildren, kFileAttributes, "A file to copy.",
     "<File Source=\"patch.pak\" Target=\"Data\\patch.pak\"/>"},
    {K::kArchive, "Archive", NameRule::kNoCase, 0, kNoChildren, kArchiveAttributes,
     "A RAR archive on the disc to extract (installation only).",
     "<Archive Source=\"Music.part1.rar\" Disk=\"1\" TargetPath=\"%var:install_path%\\Music\"/>"},
    {K::kRemove, "Remove", NameRule::kNoCase, 0, kNoChildren, kRemoveAttributes,
     "Files that removal deletes.", "<Remove Target=\"*.log\"/>"},
    {K::kShortcuts, "Shortcuts", NameRule::kNoCase, kSection, kShortcutsChildren, kNoAttributes,
     "A section: Start-menu and other links.", "<Shortcuts>...</Shortcuts>"},
    {K::kShortcut, "Shortcut", NameRule::kNoCase, 0, kNoChildren, kShortcutAttributes,
     "A link (.lnk).",
     "<Shortcut LinkPath=\"%var:programs_path%\\Ember Isle\" LinkFile=\"Ember Isle.lnk\"\n         "
     " TargetPath=\"%var:install_path%\" TargetFile=\"EmberIsle.exe\"/>"},
    {K::kInternetShortcuts, "InternetShortcuts", NameRule::kNoCase, kSection,
     kInternetShortcutsChildren, kNoAttributes, "A section: links to web pages.",
     "<InternetShortcuts>...</InternetShortcuts>"},
    {K::kInternetShortcut, "InternetShortcut", NameRule::kExact, 0, kNoChildren,
     kInternetShortcutAttributes, "A link to a web page (.url; spelled exactly so).",
     "<InternetShortcut Path=\"%var:programs_path%\\Ember Isle\" Name=\"Website\" "
     "URL=\"https://example.com/\"/>"},
    {K::kFileTypes, "FileTypes", NameRule::kNoCase, kSection, kFileTypesChildren, kNoAttributes,
     "A section: file types the product registers.", "<FileTypes>...</FileTypes>"},
    {K::kFileType, "FileType", NameRule::kExact, 0, kNoChildren, kFileTypeAttributes,
     "A file type (spelled exactly so).",
     "<FileType Extension=\".esav\" Description=\"Ember Isle save\" "
     "RegkeyName=\"EmberIsle.Save\"/>"},
    {K::kMediaCenterLink, "MediaCenterLink", NameRule::kNoCase, 0, kMediaCenterLinkChildren,
     kMediaCenterLinkAttributes,
     "A Media Center entry; its application element is written out as the entry's description "
     "file.",
     "<MediaCenterLink Name=\"Ember Isle\" TargetPath=\"%var:install_path%\" "
     "TargetFile=\"EmberIsle.exe\">\n  <application .../>\n</MediaCenterLink>"},
    // Written out whole as the application description file.
    {K::kApplication, "application", NameRule::kNoCase, kOpenAttributes | kOpenContent, kNoChildren,
     kNoAttributes, "The Media Center application description, written out whole.",
     "<application title=\"Ember Isle\" .../>"},
    // Accepted in scripts; no pass is made for it.
    {K::kGameExplorerTasks, "GameExplorerTasks", NameRule::kNoCase,
     kSection | kOpenAttributes | kOpenContent, kNoChildren, kNoAttributes,
     "Accepted and ignored: the setup makes no pass for it.", "<GameExplorerTasks/>"},
};
// Stops the build when a kind is added without an entry or an entry without a kind. It compares
// the counts only, so the order has to be kept by hand.
static_assert(sizeof(kCatalog) / sizeof(kCatalog[0]) == static_cast<size_t>(K::kCount),
              "one catalogue entry per element kind");

// Applies the name rule of the entry. For Files, "files" matches because ASCII case is ignored;
// for Language, "language" does not, and the walk then tells the user about the spelling.
bool NameMatches(const ElementInfo& info, const char* name) {
    switch (info.rule) {
        case NameRule::kAny:
            return true;
        case NameRule::kExact:
            return strcmp(info.name, name) == 0;
        case NameRule::kNoCase:
            // Leaves the switch for the comparison below it, which is also where a rule without a
            // case of its own would end up.
            break;
    }
    return vorn::EqualsAsciiNoCase(info.name, name);
}

}  // namespace

// The kind must be that of a real element. kCount would index one past the last entry, so loops
// over a child list test for it before they call this.
const ElementInfo& GetElementInfo(ElementKind kind) {
    return kCatalog[static_cast<size_t>(kind)];
}

// Finds which of the parent's children a name stands for. Under InstallTypes the name InstallType
// gives kInstallType; under Install it gives kTypeCondition, since only that one is in the list
// there.
bool FindChildKind(ElementKind parent, const char* name, ElementKind* child) {
    for (const ElementKind* k = GetElementInfo(parent).children; *k != K::kCount; ++k) {
        // The first match in list order wins. A kind that accepts any name would hide those listed
        // after it, so it has to stand alone, as in BackgroundImages, or last.
        if (NameMatches(GetElementInfo(*k), name)) {
            *child = *k;
            return true;
        }
    }
    // *child is not written in this case, so the caller may use it only after a true result.
    return false;
}

// ASCII case is ignored for attribute names under every kind, even where the element's own name
// must be spelled exactly.
const AttributeInfo* FindAttributeInfo(ElementKind kind, const char* name) {
    for (const AttributeInfo* a = GetElementInfo(kind).attributes; a->name; ++a)
        if (vorn::EqualsAsciiNoCase(a->name, name)) return a;
    // Null means that the table does not know the name. Whether that deserves a finding depends on
    // kOpenAttributes, which the caller has to test.
    return nullptr;
}

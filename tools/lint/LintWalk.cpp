// The walk over the merged script with the catalogue: unknown elements and
// attributes, value types, required entries, conditions that never hold,
// and the files that the script names.
#include <algorithm>
#include <cstring>

#include "LintInternal.h"
#include "ScriptCatalog.h"
#include "LintValues.h"
#include "config/ScriptValues.h"

namespace {

// These two are the ends of an unrestricted range. Each section starts with them, and a Platform
// condition can then only pull an end inwards.
constexpr PlatformVersion kLowest = {0, 0};
constexpr PlatformVersion kHighest = {UINT32_MAX, UINT32_MAX};

// Holds what the enclosing elements settle for an element. Walk takes it by value, so a condition
// changes only its own copy and those of its descendants, and the next sibling sees the parent's
// state again. The two pointers refer to attribute values in the script tree, which must stay
// unchanged during the walk.
struct WalkContext {
    bool inUninstall = false;
    bool dead = false;  // inside a condition that never holds
    const std::string* sku = nullptr;
    const std::string* installType = nullptr;
    PlatformVersion min = kLowest;
    PlatformVersion max = kHighest;
};

// The major numbers decide unless they are equal: 6.1 is below 10.0 because 6 < 10, and 6.0 is
// below 6.1 by the minor. Equal versions give false, which keeps both ends of a range inclusive.
bool Less(PlatformVersion a, PlatformVersion b) {
    return a.major != b.major ? a.major < b.major : a.minor < b.minor;
}

std::string Tag(const std::string& name) {
    return "<" + name + ">";
}

// Facts about the script go into the run, not into the walker: CollectFacts stores them there and
// Walk reads them back. The public members carry what WalkScript needs once the last section is
// done.
class Walker {
public:
    explicit Walker(LintRun& run) : m_Run(run) {}

    void CollectFacts();
    void Walk(const LintNode* node, ElementKind kind, WalkContext ctx);
    void UnknownChild(const LintNode* parent, ElementKind kind, const LintNode* child);

private:
    void CheckAttributes(const LintNode* node, ElementKind kind);
    void CheckEntry(const LintNode* node, ElementKind kind, const WalkContext& ctx);
    bool CheckCondition(const LintNode* node, ElementKind kind, WalkContext& ctx);
    void CheckFile(const LintNode* node, const WalkContext& ctx);
    void CheckBackgroundName(const LintNode* node, const LintAttribute& attribute);
    void CollectKeys(const LintNode* node, const LintAttribute& attribute, bool expanded);

    // Borrowed, so the run must outlive the walker.
    LintRun& m_Run;

public:
    // The background candidates the script names, and how many of them load.
    int m_BackgroundsNamed = 0;
    int m_BackgroundsLoaded = 0;
    // Null until Walk meets a Setup element; without one, WalkScript puts the background warning
    // on the root.
    const LintNode* m_SetupNode = nullptr;
};

// Must run before the first Walk. Conditions are compared with skuIds and installTypeNames, and
// files with numDisks, and the section that uses a name may stand before the one that defines it.
void Walker::CollectFacts() {
    if (const LintNode* languages = m_Run.FindSection("Languages")) {
        for (const auto& child : languages->children) {
            if (child->name != "Language") continue;
            const LintAttribute* name = child->Find("Name");
            // The stored pointer leads into the attribute's own string. A null name marks a
            // Language without Name, which WalkScript reports later.
            m_Run.languages.push_back({child.get(), name ? name->value.c_str() : nullptr});
            if (const LintAttribute* sku = child->Find("SKUID")) m_Run.skuIds.push_back(sku->value);
        }
    }
    if (const LintNode* types = m_Run.FindSection("InstallTypes")) {
        for (const auto& child : types->children) {
            if (child->name != "InstallType") continue;
            // A type without Name is left out, so this list can be shorter than the number of
            // InstallType elements.
            if (const LintAttribute* name = child->Find("Name"))
                m_Run.installTypeNames.push_back(name->value);
        }
    }
    if (const LintNode* install = m_Run.FindSection("Install"))
        if (const LintAttribute* disks = install->Find("NumDisks"))
            m_Run.numDisks = ParseNumber(disks->value.c_str());
}

// Records each string-table key that the value refers to, with its file and line. In
// "%local:localID_A%" the marker is found at 0 and takes 7 characters, the closing % is at 16, and
// substr(7, 9) gives localID_A.
void Walker::CollectKeys(const LintNode* node, const LintAttribute& attribute, bool expanded) {
    const std::string& v = attribute.value;
    for (size_t at = v.find("%local:"); at != std::string::npos; at = v.find("%local:", at + 1)) {
        size_t end = v.find('%', at + 7);
        // The text is used as written, so no key is recorded, and one warning covers the whole
        // attribute.
        if (!expanded) {
            m_Run.AddAt(node, &attribute, Severity::kWarning,
                        attribute.name +
                            " is not expanded: its %local: reference stays as "
                            "written");
            return;
        }
        // Keys taken from earlier references in the same value stay recorded.
        if (end == std::string::npos) {
            m_Run.AddAt(node, &attribute, Severity::kWarning,
                        attribute.name + " has a %local: reference without its closing %");
            return;
        }
        m_Run.scriptKeys.push_back({v.substr(at + 7, end - at - 7), node->file, attribute.line});
        // The search goes on behind the closing %, so that this character is not taken for the
        // start of another reference.
        at = end;
    }
}

// Works in two passes: the attributes the element has are checked against the catalogue, then the
// catalogue's required entries are looked for in the element.
void Walker::CheckAttributes(const LintNode* node, ElementKind kind) {
    const ElementInfo& info = GetElementInfo(kind);
    std::vector<const char*> known;
    for (const AttributeInfo* a = info.attributes; a->name; ++a) known.push_back(a->name);
    for (size_t i = 0; i < node->attributes.size(); ++i) {
        const LintAttribute& attribute = node->attributes[i];
        bool repeated = false;
        for (size_t j = 0; j < i; ++j)
            repeated |= EqualsNoCase(node->attributes[j].name, attribute.name.c_str());
        // Find returns the first attribute of a name, so a later one has no effect. Its value and
        // its string keys are therefore not checked.
        if (repeated) {
            m_Run.AddAt(node, &attribute, Severity::kWarning,
                        attribute.name + " is given twice; the first value counts");
            continue;
        }
        const AttributeInfo* a = FindAttributeInfo(kind, attribute.name.c_str());
        if (!a) {
            // Elements with kOpenAttributes may carry anything, so an unknown name there passes
            // without a finding.
            if (!(info.flags & kOpenAttributes))
                m_Run.AddAt(node, &attribute, Severity::kWarning,
                            "unknown attribute " + Quoted(attribute.name) + " of " +
                                Tag(node->name) + " is ignored" +
                                Suggestion(attribute.name, known));
            continue;
        }
        CheckValue(m_Run, node, attribute, *a);
        CollectKeys(node, attribute, a->type == ValueType::kExpanded);
    }
    // This pass starts from the catalogue because an absent attribute has no place in the
    // element's own list. An empty value counts as missing.
    for (const AttributeInfo* a = info.attributes; a->name; ++a) {
        if (a->need != Need::kEntry) continue;
        const LintAttribute* value = node->Find(a->name);
        if (value && !value->value.empty()) continue;
        std::string consequence = kind == ElementKind::kInstallType
                                      ? "; the setup ends at start"
                                      : "; its pass fails and the setup stops";
        m_Run.AddAt(
            node, value, Severity::kError,
            Tag(node->name) + (value ? " has an empty " : " has no ") + a->name + consequence);
    }
}

// The setup takes the candidate whose shape is closest to the screen's among
// those that load, and skips the others.
void Walker::CheckBackgroundName(const LintNode* node, const LintAttribute& attribute) {
    // An empty name is no candidate and changes neither counter.
    if (attribute.value.empty()) return;
    ++m_BackgroundsNamed;
    const ArchiveEntry* entry = m_Run.FindEntry(kFilesys, attribute.value);
    if (!entry) {
        m_Run.AddAt(node, &attribute, Severity::kWarning,
                    "background image " + Quoted(attribute.value) +
                        " is not in FILESYS; the setup skips it");
        return;
    }
    // A file that is present but fails the check counts as named and not as loaded, which is what
    // lets WalkScript notice that no candidate is left.
    if (CheckBackground(m_Run, *entry, node, &attribute)) ++m_BackgroundsLoaded;
}

// Reports only what would stop an installation, so removal and branches that never apply are left
// out first.
void Walker::CheckFile(const LintNode* node, const WalkContext& ctx) {
    if (ctx.inUninstall || ctx.dead) return;
    const LintAttribute* source = node->Find("Source");
    const LintAttribute* skip = node->Find("SkipIfNotFound");
    bool skipped = false;
    if (skip) skipped = ReadsAsTrue(skip->value.c_str());
    // A file that may be skipped gives no finding here, not even when its Source is missing.
    if (skipped) return;
    if (!source || source->value.empty()) {
        m_Run.AddAt(node, source, Severity::kError,
                    "<File> without Source: the setup stops when it reaches it");
        return;
    }
    // The archive is asked first, so a packed file is accepted whatever its Disk attribute says.
    if (m_Run.FindEntry(kFilesys, source->value)) return;
    // A file of another disc, or of a product on discs, lies beside the setup
    // and cannot be checked here.
    if (node->Find("Disk") || m_Run.numDisks > 1) return;
    m_Run.AddAt(node, source, Severity::kError,
                "payload file " + Quoted(source->value) +
                    " is not in FILESYS and has no SkipIfNotFound=\"true\"; the setup stops "
                    "there");
}

// Narrows ctx for the content of the condition and reports one that cannot hold. Walk passes its
// own copy, which the children then receive. The result is false only where the finding is added;
// a condition inside a dead branch gives true.
bool Walker::CheckCondition(const LintNode* node, ElementKind kind, WalkContext& ctx) {
    std::string never;
    // The first reason that applies is the one reported: no ID, then a conflict with the enclosing
    // SKU, then an ID that no language has. The last test is left out when no language gives a
    // SKUID, as there is nothing to compare with.
    if (kind == ElementKind::kSku) {
        const LintAttribute* id = node->Find("ID");
        if (!id) {
            never = "an <SKU> without ID never holds";
        } else if (ctx.sku && *ctx.sku != id->value) {
            never = "never holds inside the <SKU> of ID " + Quoted(*ctx.sku);
        } else if (!m_Run.skuIds.empty()) {
            bool known = false;
            for (const std::string& s : m_Run.skuIds) known |= EqualsNoCase(s, id->value.c_str());
            if (!known)
                never = "never holds: no language of the script has the SKUID " + Quoted(id->value);
        }
        // Conditions further in are compared with the nearest enclosing ID.
        if (id) ctx.sku = &id->value;
    } else if (kind == ElementKind::kTypeCondition) {
        const LintAttribute* name = node->Find("Name");
        if (!name) {
            never = "an <InstallType> condition without Name never holds";
        } else if (ctx.installType && *ctx.installType != name->value) {
            never =
                "never holds inside the <InstallType> condition for " + Quoted(*ctx.installType);
        } else if (m_Run.FindSection("InstallTypes")) {
            // Reached only when the script has an InstallTypes section. If that section names no
            // type at all, every named condition that gets here is reported.
            bool known = false;
            for (const std::string& t : m_Run.installTypeNames) known |= t == name->value;
            if (!known) never = "never holds: no install type is named " + Quoted(name->value);
        }
        if (name) ctx.installType = &name->value;
    } else if (kind == ElementKind::kPlatform) {
        // Read only after a successful parse, because && stops before Less otherwise. A version
        // that does not parse leaves the range as it was.
        PlatformVersion v;
        const LintAttribute* min = node->Find("MinVersion");
        const LintAttribute* max = node->Find("MaxVersion");
        // An inner condition can only tighten the range: inside MinVersion 6.1, a MinVersion of
        // 6.0 changes nothing.
        if (min && ParsePlatformVersion(min->value.c_str(), &v) && Less(ctx.min, v)) ctx.min = v;
        if (max && ParsePlatformVersion(max->value.c_str(), &v) && Less(v, ctx.max)) ctx.max = v;
        // With MinVersion 6.0 outside and MaxVersion 5.1 inside, min is 6.0 and max 5.1, so
        // nothing is left. Equal ends still leave one version and are accepted.
        if (Less(ctx.max, ctx.min))
            never = "never holds: no Windows version is at least " + std::to_string(ctx.min.major) +
                    "." + std::to_string(ctx.min.minor) + " and at most " +
                    std::to_string(ctx.max.major) + "." + std::to_string(ctx.max.minor);
    }
    // Only the outermost impossible condition is reported; repeating it for each one inside would
    // add nothing.
    if (never.empty() || ctx.dead) return true;
    m_Run.AddAt(node, Severity::kWarning,
                "condition " + Tag(node->name) + " " + never + "; nothing inside is installed");
    ctx.dead = true;
    return false;
}

// Called when FindChildKind has found no kind for the child. The cases go from the most precise
// explanation to the most general, so their order decides which message appears.
void Walker::UnknownChild(const LintNode* parent, ElementKind kind, const LintNode* child) {
    const ElementInfo& info = GetElementInfo(kind);
    for (const ElementKind* k = info.children; *k != ElementKind::kCount; ++k) {
        const ElementInfo& candidate = GetElementInfo(*k);
        // Only kExact names can match here, since a kNoCase name would have been found already. A
        // language element in lower case inside Languages ends up here.
        if (candidate.rule == NameRule::kExact && EqualsNoCase(child->name, candidate.name)) {
            m_Run.AddAt(child, Severity::kWarning,
                        Tag(child->name) + " is not read: the setup reads " + Tag(candidate.name) +
                            " spelled exactly so");
            return;
        }
    }
    std::vector<const char*> known;
    for (const ElementKind* k = info.children; *k != ElementKind::kCount; ++k)
        known.push_back(GetElementInfo(*k).name);
    std::string hint = Suggestion(child->name, known);
    // FindChildKind needs somewhere to write the kind; only its true or false counts here.
    ElementKind treeKind;
    if (kind == ElementKind::kRoot) {
        m_Run.AddAt(child, Severity::kWarning,
                    "unknown section " + Tag(child->name) + " is ignored" + hint);
    } else if (info.flags & kSection &&
               FindChildKind(ElementKind::kInstall, child->name.c_str(), &treeKind)) {
        // The child list of Install serves as the list of all conditions and sections. A SKU
        // inside Files is an example: the name is known, but not at this place.
        m_Run.AddAt(child, Severity::kWarning,
                    Tag(child->name) + " inside the section " + Tag(parent->name) +
                        " is skipped: conditions and sections are read only outside sections");
    } else if (info.flags & (kCondition | kSection) || kind == ElementKind::kInstall ||
               kind == ElementKind::kUninstall) {
        m_Run.AddAt(child, Severity::kWarning,
                    "unknown element " + Tag(child->name) + " in " + Tag(parent->name) +
                        " is neither a condition nor a section; the setup never enters it" + hint);
    } else {
        m_Run.AddAt(child, Severity::kWarning,
                    "unknown element " + Tag(child->name) + " in " + Tag(parent->name) +
                        " is ignored" + hint);
    }
}

// Covers what the attribute tables cannot express. It runs after CheckAttributes, so a missing
// required entry has its finding already and the cases here stay silent about it.
void Walker::CheckEntry(const LintNode* node, ElementKind kind, const WalkContext& ctx) {
    switch (kind) {
        case ElementKind::kSetup:
            m_SetupNode = node;
            // The catalogue's role chooses the check, so a further picture attribute added to that
            // table is covered without a change here.
            for (const LintAttribute& a : node->attributes) {
                const AttributeInfo* info = FindAttributeInfo(kind, a.name.c_str());
                if (info && info->role == FileRole::kPicture && !a.value.empty()) {
                    // A page whose picture does not load shows none.
                    if (const ArchiveEntry* entry = m_Run.FindEntry(kFilesys, a.value))
                        CheckPicture(m_Run, *entry, node, &a);
                    else
                        m_Run.AddAt(node, &a, Severity::kWarning,
                                    "picture " + Quoted(a.value) +
                                        " is not in FILESYS; the page shows no picture");
                } else if (info && info->role == FileRole::kBackground)
                    CheckBackgroundName(node, a);
            }
            break;
        case ElementKind::kBackgroundImage:
            if (const LintAttribute* name = node->Find("Name")) CheckBackgroundName(node, *name);
            break;
        case ElementKind::kInstall: {
            const LintAttribute* disks = node->Find("NumDisks");
            if (disks && !disks->value.empty() && ParseNumber(disks->value.c_str()) < 1)
                m_Run.AddAt(node, disks, Severity::kWarning,
                            "NumDisks " + Quoted(disks->value) +
                                " should be at least 1; the setup reads it as 1");
            // Appended as written to the Program Files folder.
            const LintAttribute* folder = node->Find("InstallFolder");
            // Without the backslash, "C:\Program Files" and "Games" would join to "C:\Program
            // FilesGames". An empty folder is not reported here.
            if (folder && !folder->value.empty() && folder->value[0] != '\\')
                m_Run.AddAt(node, folder, Severity::kWarning,
                            "InstallFolder " + Quoted(folder->value) +
                                " should begin with a backslash: it is appended to the Program "
                                "Files folder as written");
            break;
        }
        case ElementKind::kLanguage:
            if (!node->Find("ID"))
                m_Run.AddAt(node, Severity::kWarning,
                            "<Language> without ID: it counts as 0, which no Windows language "
                            "matches");
            break;
        case ElementKind::kFile:
            CheckFile(node, ctx);
            break;
        case ElementKind::kArchive:
            if (ctx.inUninstall)
                m_Run.AddAt(node, Severity::kWarning,
                            "<Archive> is only installed; removal does not read it");
            break;
        case ElementKind::kFileType:
            if (const LintAttribute* ext = node->Find("Extension"))
                if (!ext->value.empty() && ext->value[0] != '.' && ext->value[0] != '%')
                    m_Run.AddAt(node, ext, Severity::kError,
                                "Extension " + Quoted(ext->value) + " must begin with \".\"");
            break;
        case ElementKind::kMediaCenterLink:
            if (!node->FindChild("application"))
                m_Run.AddAt(node, Severity::kError,
                            "<MediaCenterLink> has no <application> element; its pass fails "
                            "and the setup stops");
            break;
        case ElementKind::kInstallType: {
            const LintAttribute* add = node->Find("AddSize");
            // Only the upper end is tested, because a negative AddSize is allowed: 2047 passes and
            // 2048 is reported.
            if (add && ParseNumber(add->value.c_str()) > 2047)
                m_Run.AddAt(node, add, Severity::kWarning,
                            "AddSize " + Quoted(add->value) + " is above 2047 MiB");
            break;
        }
        default:
            break;
    }
}

// Checks the element, then its children with the context it leaves behind. A dead branch is still
// walked, so its names and values are checked; only missing files and further impossible
// conditions go unreported there.
void Walker::Walk(const LintNode* node, ElementKind kind, WalkContext ctx) {
    const ElementInfo& info = GetElementInfo(kind);
    // Nothing resets this flag, so it holds for the whole subtree and ends with this copy of ctx.
    if (kind == ElementKind::kUninstall) ctx.inUninstall = true;
    CheckAttributes(node, kind);
    // Has to come before the children are walked, as they inherit the narrowed context.
    if (info.flags & kCondition) CheckCondition(node, kind, ctx);
    CheckEntry(node, kind, ctx);
    // The element's own attributes have been checked by now; its content is free and has no
    // catalogue entries to compare with.
    if (info.flags & kOpenContent) return;
    for (const auto& child : node->children) {
        ElementKind childKind;
        if (FindChildKind(kind, child->name.c_str(), &childKind))
            Walk(child.get(), childKind, ctx);
        else
            UnknownChild(node, kind, child.get());
    }
}

}  // namespace

// Facts first, then each section with a fresh context, then the checks that need the whole script.
void WalkScript(LintRun& run) {
    Walker walker(run);
    walker.CollectFacts();
    for (const LintNode* section : run.sections) {
        ElementKind kind;
        if (FindChildKind(ElementKind::kRoot, section->name.c_str(), &kind))
            walker.Walk(section, kind, WalkContext());
        else
            walker.UnknownChild(run.root, ElementKind::kRoot, section);
    }
    // Candidates come from an attribute of Setup and from the BackgroundImages children, so the
    // count is complete only after the walk. A script that names none gets no warning.
    if (walker.m_BackgroundsNamed && !walker.m_BackgroundsLoaded)
        run.AddAt(walker.m_SetupNode ? walker.m_SetupNode : run.root, Severity::kWarning,
                  "no background image candidate loads; the setup shows the fill colour");
    // Languages and install types as the setup pairs them up.
    if (const LintNode* languages = run.FindSection("Languages")) {
        const LintAttribute* def = languages->Find("Default");
        bool found = false;
        for (const LanguageRecord& l : run.languages) {
            // The null name has to be skipped before the comparison below, since comparing a
            // std::string with a null pointer is undefined.
            if (!l.name) {
                run.AddAt(l.node, Severity::kWarning,
                          "<Language> without Name: no string table text can match it");
                continue;
            }
            found |= def && def->value == l.name;
        }
        if (def && !def->value.empty() && !found)
            run.AddAt(
                languages, def, Severity::kWarning,
                "Default " + Quoted(def->value) + " names no <Language> (compared with case)");
        if (run.languages.empty())
            run.AddAt(languages, Severity::kError, "no <Language>; the setup has no language");
    }
    if (const LintNode* types = run.FindSection("InstallTypes")) {
        const LintAttribute* def = types->Find("Default");
        bool found = false;
        for (const std::string& name : run.installTypeNames) found |= def && def->value == name;
        if (def && !found)
            run.AddAt(types, def, Severity::kWarning,
                      "Default " + Quoted(def->value) + " names no <InstallType>");
        bool any = false;
        // Counts elements instead of installTypeNames: a type without Name is missing from that
        // list and has its own finding already.
        for (const auto& child : types->children) any |= child->name == "InstallType";
        if (!any) run.AddAt(types, Severity::kError, "no <InstallType>; the setup cannot install");
    }
}

/*
 * Runs the whole check of one product folder and gives the shared run object its methods.
 * LintProduct builds one LintRun and passes it by reference from stage to stage: the folder pass
 * fills the archive lists, the script pass parses the SCRIPT list into merged sections, and the
 * later stages read both. The stages therefore depend on their order. Problems travel as findings
 * in the run's report, and a stage that hits one usually goes on with what is left. A null
 * run.root tells later stages that there is no usable script.
 */
#include "Lint.h"

#include <cstring>
#include <algorithm>
#include <fstream>
#include <set>

#include "LintInternal.h"
#include "ProductFolder.h"
#include "config/MemFileSystem.h"
#include "config/SetupScript.h"
#include "vornSys/AsciiCase.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRootName = "OrvaneSetup";

std::string FoldCase(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) c = static_cast<char>(vorn::AsciiLower(static_cast<uint8_t>(c)));
    return folded;
}

// The name is UTF-8 and the separator is "/" on every platform, which is the form that
// FormatFinding turns back into a path with u8path.
std::string DisplayName(const char* type, const fs::path& file) {
    return std::string(type) + "/" + file.filename().u8string();
}

// Every file of one archive folder, with the packer's name rules applied one
// by one, so that each refused name is its own finding.
void LintFolder(LintRun& run, int index) {
    const ProductArchive& archive = kProductArchives[index];
    fs::path folder = run.product / archive.type;
    std::error_code ec;
    // A missing folder adds no finding here and leaves its list empty. For SCRIPT, LintScripts
    // then reports that there is no script.
    if (!fs::exists(folder, ec)) return;
    if (!fs::is_directory(folder, ec)) {
        run.Add(archive.type, 1, Severity::kError, "is not a folder");
        return;
    }
    std::vector<fs::path> paths;
    // Errors go to ec instead of being thrown, and one ends the loop just as the last file does.
    // Only the test after the loop tells a failed listing from a complete one.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(it->path());
    if (ec) {
        run.Add(archive.type, 1, Severity::kError, "cannot be read: " + ec.message());
        return;
    }
    // Directory order is unspecified. Sorting keeps the findings in a stable order and settles
    // which of two names that differ only in case counts as the first.
    std::sort(paths.begin(), paths.end());
    bool refused = false;
    std::vector<ArchiveEntry> accepted;
    std::map<std::string, std::string> folded;  // folded name -> first display name
    for (const fs::path& path : paths) {
        std::string display = DisplayName(archive.type, path);
        if (index == kScript && path.filename() == "order.txt") continue;
        if (fs::is_directory(path, ec)) {
            run.Add(display, 1, Severity::kError, "sub-folders are not packed; move its files up");
            refused = true;
            continue;
        }
        std::string name, error;
        if (!ArchiveNameFor(path.filename(), name, error)) {
            run.Add(display, 1, Severity::kError, error);
            refused = true;
            continue;
        }
        // emplace leaves an existing element alone and returns it, so "Logo.bmp" followed by
        // "logo.bmp" gives fresh == false and it->second names the file that came first.
        auto [it, fresh] = folded.emplace(FoldCase(name), display);
        if (!fresh) {
            run.Add(display, 1, Severity::kError,
                    "the name equals " + it->second +
                        " apart from case; the archive cannot "
                        "hold both");
            refused = true;
            continue;
        }
        accepted.push_back({name, path, display, fs::file_size(path, ec)});
    }
    std::vector<PackItem> items;
    std::string error;
    // On success the collector's list is used, not the accepted one, so the entries keep the
    // collector's order. For SCRIPT that order decides which document LintScripts takes as the
    // first.
    if (!CollectProductArchive(run.product, archive, items, error)) {
        // The collector stops with one error, which may only repeat a name already refused above,
        // so it is added only when the loop refused nothing.
        if (!refused) {
            std::string file = archive.type;
            if (index == kScript && error.find("order") != std::string::npos) file += "/order.txt";
            run.Add(file, 1, Severity::kError, error);
        }
        // Go on with the names that are fine, so that the scripts still get
        // their checks.
        run.archives[index] = std::move(accepted);
        return;
    }
    for (const PackItem& item : items)
        run.archives[index].push_back(
            {item.name, item.path, DisplayName(archive.type, item.path), item.size});
}

// Writes *first only when it returns true; the caller's pointer is otherwise untouched.
bool SectionSeen(const std::vector<const LintNode*>& sections, const std::string& name,
                 const LintNode** first) {
    for (const LintNode* s : sections) {
        if (FoldCase(s->name) == FoldCase(name)) {
            *first = s;
            return true;
        }
    }
    return false;
}

// One required value: found by section and attribute as the setup looks it
// up, reported at the section (or at the script root when it is missing).
void CheckRequiredValue(LintRun& run, const char* path) {
    // Splits at the first "/": "A/B" means attribute B of section A. Every path in the list must
    // contain a slash, because the result is used without a test.
    const char* slash = strchr(path, '/');
    std::string section(path, slash - path);
    const LintNode* node = run.FindSection(section.c_str());
    const LintAttribute* value = node ? node->Find(slash + 1) : nullptr;
    if (value && !value->value.empty()) return;
    std::string message = "required value " + Quoted(path) + (value ? " is empty" : " is missing") +
                          "; the setup will not start";
    if (value)
        run.AddAt(node, value, Severity::kError, message);
    else
        run.AddAt(node ? node : run.root, Severity::kError, message);
}

}  // namespace

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

void LintRun::Add(const std::string& file, int line, Severity severity,
                  const std::string& message) {
    // The list and the counters must grow together, since LintFails looks at the counters alone.
    report.findings.push_back({file, line, severity, message});
    ++(severity == Severity::kError ? report.errors : report.warnings);
}

void LintRun::AddAt(const LintNode* node, Severity severity, const std::string& message) {
    Add(FileOf(node), node->line, severity, message);
}

// The attribute may be null, and the finding then falls back to the node's line. The node itself
// must not be null, because it also gives the file.
void LintRun::AddAt(const LintNode* node, const LintAttribute* attribute, Severity severity,
                    const std::string& message) {
    Add(FileOf(node), attribute ? attribute->line : node->line, severity, message);
}

// The result points into the archive's vector, so it holds only as long as that list does not
// change.
const ArchiveEntry* LintRun::FindEntry(int archive, const std::string& name) const {
    std::string folded = FoldCase(name);
    for (const ArchiveEntry& entry : archives[archive])
        if (FoldCase(entry.name) == folded) return &entry;
    return nullptr;
}

// Binary mode keeps line ends and UTF-16 bytes as they are on disk. An empty file is a success
// with empty bytes.
bool LintRun::ReadEntry(const ArchiveEntry& entry, std::string& bytes) const {
    std::ifstream in(entry.path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

const LintNode* LintRun::FindSection(const char* name) const {
    for (const LintNode* s : sections)
        if (EqualsNoCase(s->name, name)) return s;
    return nullptr;
}

void LintFolders(LintRun& run) {
    std::error_code ec;
    if (!fs::is_directory(run.product, ec)) {
        // The file name "." doubles as a signal: LintProduct looks for it in the first finding and
        // ends the run there.
        run.Add(".", 1, Severity::kError, "the product folder does not exist");
        return;
    }
    for (size_t i = 0; i < kProductArchiveCount; ++i) LintFolder(run, static_cast<int>(i));
}

// Parses the scripts in archive order and merges them as the setup does: the
// first document whole, then the sections of each later document's root,
// refusing a section name that is already there.
void LintScripts(LintRun& run) {
    bool any = false;
    for (const ArchiveEntry& entry : run.archives[kScript]) {
        if (!MatchArchivePattern("*.xml", entry.name.c_str(),
                                 static_cast<uint32_t>(entry.name.size()))) {
            run.Add(entry.display, 1, Severity::kWarning,
                    "not a script (*.xml); the setup never reads it");
            continue;
        }
        // Set before reading, so a script that cannot be read or parsed is not also reported as
        // "no script".
        any = true;
        // The index is taken before the push and handed to the parser, so that FileOf can map a
        // node back to its file. Files that fail to parse keep their slot, which leaves later
        // indexes right.
        int file = static_cast<int>(run.scriptFiles.size());
        run.scriptFiles.push_back(entry.display);
        std::string bytes;
        if (!run.ReadEntry(entry, bytes)) {
            run.Add(entry.display, 1, Severity::kError, "cannot be read");
            continue;
        }
        LintXmlResult parsed = ParseLintXml(bytes, file);
        if (!parsed.document) {
            run.Add(entry.display, parsed.errorLine, Severity::kError, parsed.error);
            run.scriptsRefused = true;
            continue;
        }
        const LintNode* root = nullptr;
        for (const auto& top : parsed.document->children)
            if (!root && EqualsNoCase(top->name, kRootName)) root = top.get();
        // A second pass is needed because stray elements may stand before the root. Without a root
        // it warns of nothing, and the error below speaks for the whole file.
        for (const auto& top : parsed.document->children) {
            if (!root || top.get() == root) continue;
            run.AddAt(top.get(), Severity::kWarning,
                      EqualsNoCase(top->name, kRootName)
                          ? "a second <OrvaneSetup> in one file is ignored"
                          : "<" + top->name + "> outside <OrvaneSetup> is ignored");
        }
        if (!root) {
            run.Add(entry.display, 1, Severity::kError,
                    "no <OrvaneSetup> root element; the setup will not start");
            run.scriptsRefused = true;
            continue;
        }
        // "First" means the first document with a usable root, not the first file. A section
        // repeated inside it is only a warning, while the same name in a later document is an
        // error that refuses the scripts.
        bool first = run.root == nullptr;
        if (first) run.root = root;
        for (const auto& section : root->children) {
            const LintNode* earlier = nullptr;
            if (SectionSeen(run.sections, section->name, &earlier)) {
                if (first)
                    run.AddAt(section.get(), Severity::kWarning,
                              "a second <" + section->name + "> section is never read");
                else
                    run.AddAt(section.get(), Severity::kError,
                              "duplicate <" + section->name + "> section (first at " +
                                  run.FileOf(earlier) + ":" + std::to_string(earlier->line) +
                                  "); the setup will not start");
                // The first document is taken whole, and the setup reads the
                // first of two sections; only a later document's is refused.
                if (!first) run.scriptsRefused = true;
                continue;
            }
            run.sections.push_back(section.get());
        }
        // run.root and run.sections point into this tree. Moving the unique_ptr keeps the nodes at
        // their addresses; without it they would be destroyed at the end of this pass.
        run.documents.push_back(std::move(parsed.document));
    }
    if (!any) {
        run.Add("SCRIPT", 1, Severity::kError, "no script (*.xml); the setup will not start");
        return;
    }
    // With a refused script the merge is incomplete, and values that stand in that script would be
    // reported as missing.
    if (!run.root || run.scriptsRefused) return;
    for (const char* const* path = g_RequiredScriptValues; *path; ++path)
        CheckRequiredValue(run, *path);
    if (!run.FindSection("InstallTypes"))
        run.AddAt(run.root, Severity::kError,
                  "no <InstallTypes> section; the setup stops at start");
}

LintReport LintProduct(const fs::path& product) {
    LintRun run;
    run.product = product;
    LintFolders(run);
    if (!run.report.findings.empty() && run.report.findings[0].file == ".")
        return std::move(run.report);
    LintScripts(run);
    // A script the setup refuses stops it at start; what the merged script
    // would then lack is no further news.
    if (run.scriptsRefused) run.root = nullptr;
    if (run.root) WalkScript(run);
    // Must run before LintTextKeys, which leaves out the tables recorded here as faulty. It needs
    // no script, so it runs even when root is null.
    LintStringTables(run);
    if (run.root) LintTextKeys(run);
    LintPictures(run);
    return std::move(run.report);
}

std::string FormatFinding(const fs::path& product, const LintFinding& finding) {
    std::string file = finding.file == "."
                           ? product.u8string()
                           : (product / fs::u8path(finding.file)).make_preferred().u8string();
    return file + ":" + std::to_string(finding.line) + ": " +
           (finding.severity == Severity::kError ? "error" : "warning") + ": " + finding.message;
}

// Shared state of one lint run, split over the files of the linter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Lint.h"
#include "LintXml.h"

struct ArchiveEntry {
    std::string name;  // as stored: ANSI code page
    std::filesystem::path path;
    std::string display;  // "<TYPE>/<file name>" in UTF-8
    uint64_t size = 0;
};

// A "%local:" key and the first place that names it.
struct KeyUse {
    std::string key;
    int file;
    int line;
};

struct LanguageRecord {
    const LintNode* node;
    const char* name;  // null without Name
};

struct LintRun {
    std::filesystem::path product;
    LintReport report;
    std::vector<ArchiveEntry> archives[4];  // FILESYS, LOCAL, SCREENSHOTS, SCRIPT
    std::vector<std::string> scriptFiles;   // display names, by LintNode::file
    std::vector<std::unique_ptr<LintNode>> documents;
    // The merged script root: the first document's root, with the sections of
    // later documents appended (pointers into documents).
    const LintNode* root = nullptr;
    std::vector<const LintNode*> sections;
    std::vector<LanguageRecord> languages;
    std::vector<std::string> skuIds;
    std::vector<std::string> installTypeNames;
    std::vector<KeyUse> scriptKeys;
    std::vector<std::string> faultyTables;  // reported once, not again per key
    int numDisks = 1;
    bool scriptsRefused = false;  // a script the setup would refuse at start

    void Add(const std::string& file, int line, Severity severity, const std::string& message);
    void AddAt(const LintNode* node, Severity severity, const std::string& message);
    void AddAt(const LintNode* node, const LintAttribute* attribute, Severity severity,
               const std::string& message);
    const std::string& FileOf(const LintNode* node) const { return scriptFiles[node->file]; }
    // The entry of that name (ASCII case ignored) in an archive, or null.
    const ArchiveEntry* FindEntry(int archive, const std::string& name) const;
    bool ReadEntry(const ArchiveEntry& entry, std::string& bytes) const;
    const LintNode* FindSection(const char* name) const;
};

enum ArchiveIndex { kFilesys = 0, kLocal = 1, kScreenshots = 2, kScript = 3 };

void LintFolders(LintRun& run);
void LintScripts(LintRun& run);
void WalkScript(LintRun& run);
void LintStringTables(LintRun& run);
void LintTextKeys(LintRun& run);
void LintPictures(LintRun& run);
// The file a page picture names: a bitmap that the picture control accepts.
// A background candidate: a JPEG that decodes; true when it does.
bool CheckBackground(LintRun& run, const ArchiveEntry& entry, const LintNode* node,
                     const LintAttribute* attribute);
void CheckPicture(LintRun& run, const ArchiveEntry& entry, const LintNode* node,
                  const LintAttribute* attribute);

std::string Quoted(const std::string& text);

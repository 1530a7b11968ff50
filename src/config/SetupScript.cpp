#include "config/SetupScript.h"

#include <memory>
#include <new>
#include <windows.h>

#include "config/Archives.h"
#include "services/FormatBounded.h"
#include "vornXML/XMLTree.h"

vorn::XMLTree* g_ScriptTree = nullptr;

namespace {

constexpr const char* kRootName = "OrvaneSetup";
constexpr int kMessageChars = 4096;
constexpr int kXmlErrorChars = 2048;  // the reader's message, as shown

// Loading runs before any window exists, so the boxes have no owner.
void ShowLoadMessage(const wchar_t* text, const wchar_t* caption) {
    MessageBoxW(nullptr, text, caption, MB_ICONEXCLAMATION);
}

void ShowValidationFailed(const wchar_t* format, ...) {
    wchar_t text[kMessageChars];
    va_list args;
    va_start(args, format);
    FormatBoundedV(text, kMessageChars, format, args);
    va_end(args);
    ShowLoadMessage(text, L"Validation failed!");
}

vorn::XMLTreeNode* FindRootElement(const vorn::XMLTreeNode* tree) {
    return tree ? tree->FindChild(kRootName) : nullptr;
}

// Reads one script file whole; null when it cannot be opened or read.
vorn::XMLTree* ParseScriptFile(const wchar_t* name, bool* opened) {
    *opened = false;
    FSFILE* file = g_ScriptFs->OpenFile(name);
    if (!file) return nullptr;
    *opened = true;
    uint32_t size = file->GetSize();
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size ? size : 1]);
    // *opened is already true here, so the caller does not skip the file but fails the load, as it
    // does for a tree without the root element.
    if (!bytes) {
        file->Close();
        return nullptr;
    }
    uint32_t length = file->Read(bytes.get(), size);
    file->Close();
    return vorn::ParseXmlTree(bytes.get(), length);
}

// Appends each section of tree's root to the script root; false (after the
// message) when a section name is already there.
bool MergeSections(const vorn::XMLTreeNode* tree, const wchar_t* fileName) {
    vorn::XMLTreeNode* target = GetScriptRoot();
    // Neither root is tested for null: LoadSetupScript calls this only after finding the root of
    // tree, and the base passed the same test before it was stored.
    const vorn::XMLTreeNode* source = FindRootElement(tree);
    for (uint32_t i = 0; i < source->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* section = source->GetChild(i);
        // Sections already copied from this same file count too, so a name repeated within it is
        // also refused.
        if (target->FindChild(section->GetName())) {
            OwnedWideString sectionName(section->GetName());
            ShowValidationFailed(L"XML file %s contains a duplicate <%s> section.", fileName,
                                 sectionName.Get());
            return false;
        }
        target->AddChildCopy(section);
    }
    return true;
}

}  // namespace

bool LoadSetupScript(const char* const* requiredPaths) {
    char found[kSfxiNameSize] = {};
    if (!g_ScriptFs || !g_ScriptFs->FindFile("*.xml", found)) {
        ShowLoadMessage(L"No script XML found!", L"Error!");
        return false;
    }
    do {
        wchar_t name[kSfxiNameSize] = {};
        // In a do-while loop, continue jumps to the condition, so a skipped name still moves on to
        // the next FindFile.
        if (!MultiByteToWideChar(CP_ACP, 0, found, -1, name, kSfxiNameSize)) continue;
        bool opened;
        vorn::XMLTree* tree = ParseScriptFile(name, &opened);
        if (!opened) continue;
        if (!FindRootElement(tree)) {
            ShowValidationFailed(L"XML file %s has no <OrvaneSetup> tag.", name);
            delete tree;
            return false;
        }
        // The first tree is kept itself, so g_ScriptTree now owns it and the delete below must not
        // be reached. Later trees are deleted after merging, because the base holds copies of
        // their sections.
        if (!g_ScriptTree) {
            g_ScriptTree = tree;
            continue;
        }
        bool merged = MergeSections(tree, name);
        delete tree;
        if (!merged) return false;
    } while (g_ScriptFs->FindFile("*.xml", found));
    return ValidateSetupScript(requiredPaths);
}

bool ValidateSetupScript(const char* const* requiredPaths) {
    if (!g_ScriptTree) {
        int32_t line = 0;
        const char* message = vorn::GetLastXmlError(nullptr, &line);
        wchar_t converted[kXmlErrorChars] = {};
        if (message && *message &&
            !MultiByteToWideChar(CP_ACP, 0, message, -1, converted, kXmlErrorChars)) {
            // Too long for the box: show as much as fits.
            MultiByteToWideChar(CP_ACP, 0, message, kXmlErrorChars - 1, converted,
                                kXmlErrorChars - 1);
            // With an explicit input length the conversion adds no terminator. It was limited to
            // 2047 characters, so index 2047 is free for one.
            converted[kXmlErrorChars - 1] = 0;
        }
        ShowValidationFailed(L"XML cannot be parsed on line %d:\n%s", static_cast<int>(line),
                             converted);
        return false;
    }
    if (!requiredPaths) return true;
    const vorn::XMLTreeNode* root = GetScriptRoot();
    for (const char* const* path = requiredPaths; *path; ++path) {
        const char* value = root ? root->GetAttribute(*path) : nullptr;
        if (!value || !*value) {
            ShowValidationFailed(L"XML attribute is empty or missing:\n\n%S", *path);
            return false;
        }
    }
    return true;
}

void UnloadSetupScript() {
    delete g_ScriptTree;
    // LoadSetupScript merges into a non-null tree, so the pointer must be cleared after the
    // delete.
    g_ScriptTree = nullptr;
}

vorn::XMLTreeNode* GetScriptRoot() {
    return FindRootElement(g_ScriptTree);
}

OwnedWideString GetScriptValue(const char* path) {
    const vorn::XMLTreeNode* root = GetScriptRoot();
    return OwnedWideString(root ? root->GetAttribute(path) : nullptr);
}

bool FormatProductKeyPath(wchar_t* path, int capacity) {
    OwnedWideString company = GetScriptValue("Install/CompanyRegkey");
    OwnedWideString product = GetScriptValue("Install/ProductRegkey");
    return FormatBounded(path, capacity, L"Software\\%s\\%s", company.Get(), product.Get());
}

// The walk of the install tree that every pass makes.
#include <cstring>

#include "config/Archives.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/InstallThread.h"
#include "install/Registration.h"
#include "install/Removal.h"
#include "install/ShellIntegration.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"

namespace {

// Hands one section to the handler for name and returns that handler's result. A name with no
// handler here counts as success, so it cannot fail the pass.
bool HandleSection(const vorn::XMLTreeNode* section, const char* name, SectionMode mode) {
    if (mode != SectionMode::kInstall) {
        // Only files are ever removed.
        if (!vorn::EqualsAsciiNoCase(name, "Files")) return true;
        return RemoveFiles(section, g_InstallPath, mode == SectionMode::kRemoveRestricted);
    }
    if (vorn::EqualsAsciiNoCase(name, "Files"))
        return InstallFiles(section, g_FileSysFs, PostInstallProgress);
    if (vorn::EqualsAsciiNoCase(name, "Shortcuts")) return ProcessShortcuts(section);
    if (vorn::EqualsAsciiNoCase(name, "InternetShortcuts"))
        return ProcessInternetShortcuts(section);
    if (vorn::EqualsAsciiNoCase(name, "MediaCenter")) return ProcessMediaCenter(section);
    if (vorn::EqualsAsciiNoCase(name, "FileTypes")) return ProcessFileTypes(section);
    return true;
}

}  // namespace

// Walks the tree depth first, in document order. A failure is only remembered: the sections after
// it still run, and the caller learns at the end that one failed. A null node has nothing to do
// and succeeds.
bool ProcessSection(const vorn::XMLTreeNode* node, const char* name, SectionMode mode) {
    bool result = true;
    if (!node) return result;
    for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* child = node->GetChild(i);
        // A section of the wanted name is handed over whole: its own condition is not evaluated
        // here and nothing below it is searched. Other children are entered only when their
        // condition holds.
        if (vorn::EqualsAsciiNoCase(child->GetName(), name)) {
            if (!HandleSection(child, name, mode)) result = false;
        } else if (EvaluateCondition(child)) {
            if (!ProcessSection(child, name, mode)) result = false;
        }
    }
    return result;
}

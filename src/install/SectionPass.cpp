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

bool ProcessSection(const vorn::XMLTreeNode* node, const char* name, SectionMode mode) {
    bool result = true;
    if (!node) return result;
    const bool files = mode == SectionMode::kInstall && vorn::EqualsAsciiNoCase(name, "Files");
    for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* child = node->GetChild(i);
        bool ok = true;
        if (vorn::EqualsAsciiNoCase(child->GetName(), name))
            ok = HandleSection(child, name, mode);
        else if (EvaluateCondition(child))
            ok = ProcessSection(child, name, mode);
        if (ok) continue;
        result = false;
        // The Files pass fails only by ending the setup, so a false one was
        // stopped by the user's cancel: it returns at once, up to the thread.
        if (files && g_TransferStopped) return false;
    }
    return result;
}

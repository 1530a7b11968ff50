// Runs one Files pass in a process of its own, so that the tests can watch
// a fatal error end it:
//   transfer_child.exe SCRIPT-FILE INSTALL-FOLDER CURRENT-FOLDER [DISK]
// With DISK it selects that disc instead. Exit code 3: the pass returned;
// a failure ends as the install thread ends it (roll-back, then its box).
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "PlanTestSupport.h"
#include "config/Archives.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/InstallThread.h"
#include "vornXML/XMLTree.h"

namespace {

void Pass(const vorn::XMLTreeNode* node) {
    for (uint32_t i = 0; node && i < node->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* child = node->GetChild(i);
        if (_stricmp(child->GetName(), "Files") == 0)
            if (!InstallFiles(child, g_FileSysFs, nullptr) && g_TransferFailed)
                EndFailedInstall();
        else if (EvaluateCondition(child))
            Pass(child);
    }
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 4 || !LoadTestProduct()) return 2;
    vorn::XMLTreeNode* root = UseScript(ReadFileBytes(argv[1]));
    if (!root) return 2;
    LoadInstallTypes(root);
    wcscpy(g_InstallPath, argv[2]);
    SetCurrentDirectoryW(argv[3]);
    if (argc > 4) {
        SelectDisk(_wtoi(argv[4]));
        return 4;
    }
    Pass(root->FindChild("Install"));
    return 3;
}

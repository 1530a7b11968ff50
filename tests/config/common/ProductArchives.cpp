/*
 * Puts a product's four packed archives behind the global file systems that the setup code reads.
 * The constructor mounts them in order and stops at the first failure, so Mounted() has to be
 * checked before LoadMountedScript is called. The globals are shared, so only one product can be
 * mounted at a time.
 */
#include "ProductArchives.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "config/Archives.h"
#include "config/Languages.h"
#include "config/SetupScript.h"

namespace {

FILESYSTEM** const kGlobals[4] = {&g_FileSysFs, &g_LocalFs, &g_ScreenshotsFs, &g_ScriptFs};
const char* const kTypes[4] = {"FILESYS", "LOCAL", "SCREENSHOTS", "SCRIPT"};

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

MountedProduct::MountedProduct(const char* name) {
    const char* root = getenv("ORVANE_CONFIG_PRODUCTS");
    if (!root) return;
    for (int i = 0; i < 4; ++i) {
        std::string path = std::string(root) + "\\" + name + "\\" + kTypes[i] + ".sfxi";
        if (!ReadWholeFile(path, &archives_[i].bytes)) return;
        archives_[i].fs = CreateMemFileSystem(archives_[i].bytes.data(),
                                              static_cast<uint32_t>(archives_[i].bytes.size()));
        *kGlobals[i] = archives_[i].fs;
        if (!archives_[i].fs) return;
    }
    mounted_ = true;
}

MountedProduct::~MountedProduct() {
    // Also undoes a mount that stopped halfway. This body runs before archives_ is destroyed, so
    // the file systems go before their bytes.
    for (int i = 0; i < 4; ++i) {
        if (archives_[i].fs) archives_[i].fs->Release();
        *kGlobals[i] = nullptr;
    }
}

bool LoadMountedScript() {
    UnloadSetupScript();
    return LoadSetupScript(g_RequiredScriptValues) && LoadLanguageList(GetScriptRoot());
}

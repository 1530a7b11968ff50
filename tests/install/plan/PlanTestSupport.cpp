/*
 * Sets up the state that the plan and transfer code read through globals, and offers small helpers
 * for text, bytes and paths. LoadTestProduct has to run before UseScript, because it reads the
 * language list from the script that is current at that moment. UseScript then puts a parsed tree
 * in g_ScriptTree, where it stays until the next call.
 */
#include "PlanTestSupport.h"

#include <cstring>
#include <vector>

#include "config/Archives.h"
#include "config/Languages.h"
#include "config/SetupScript.h"
#include "vornXML/XMLTree.h"

bool LoadTestProduct() {
    static int state = 0;  // 0 not tried, 1 loaded, 2 failed
    if (state == 0) {
        bool ok = MountArchives(GetModuleHandleW(nullptr)) && LoadLanguageList(GetScriptRoot());
        if (ok) SetLanguage(9);
        state = ok ? 1 : 2;
    }
    return state == 1;
}

vorn::XMLTreeNode* UseScript(const std::string& xml) {
    vorn::XMLTree* tree = vorn::ParseXmlTree(xml.data(), uint32_t(xml.size()));
    // A script that does not parse leaves the current one in place.
    if (!tree) return nullptr;
    g_ScriptTree = tree;
    return GetScriptRoot();
}

bool PathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string MakeBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps by definition, so the same seed gives the same bytes on each run.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

std::string Narrow(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The count includes the NUL, and a failed conversion still gets one zero character, so the
    // result is then an empty string.
    std::vector<char> out(n > 0 ? n : 1);
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), int(out.size()), nullptr, nullptr);
    return out.data();
}

std::wstring Widen(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> out(n > 0 ? n : 1);
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), int(out.size()));
    return out.data();
}

std::wstring CurrentDirectory() {
    WCHAR dir[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, dir);
    return dir;
}

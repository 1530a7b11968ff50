// Media Center program entries: the application description file written
// from the script's own XML, and a link to it in Media Center's programs
// folder.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>

#include "config/ScriptReaders.h"
#include "config/Variables.h"
#include "install/InstallPlan.h"
#include "install/ShellIntegration.h"
#include "install/StepUndo.h"
#include "services/FolderTree.h"
#include "services/FormatBounded.h"
#include "services/ShellFunctions.h"
#include "services/SpecialFolders.h"
#include "services/Win32Handles.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"

namespace {

// Name, TargetPath and TargetFile are each kept to this many characters.
constexpr size_t kMediaCenterValueChars = 1023;
constexpr int kCsidlCommonAppData = 0x23;
constexpr int kCsidlCommonStartMenu = 0x16;

OwnedWideString ReadCut(const vorn::XMLTreeNode* entry, const char* name) {
    OwnedWideString value;
    ReadExpandedText(entry, name, &value);
    if (value.Length() <= kMediaCenterValueChars) return value;
    return OwnedWideString(value.Get(), kMediaCenterValueChars);
}

const vorn::XMLTreeNode* FindApplication(const vorn::XMLTreeNode* entry) {
    for (uint32_t i = 0; i < entry->GetChildCount(); ++i)
        if (vorn::EqualsAsciiNoCase(entry->GetChild(i)->GetName(), "application"))
            return entry->GetChild(i);
    return nullptr;
}

// Writes the element, its attributes and everything inside it as the whole
// of the file.
bool WriteApplicationFile(const WCHAR* path, const vorn::XMLTreeNode* application) {
    NoteFileWrite(path);
    FILE* file = _wfopen(path, L"wt");
    if (!file) return false;
    bool ok = application->Save(file, 0, false);
    if (fclose(file) != 0) ok = false;
    return ok;
}

}  // namespace

bool GetMediaCenterProgramsFolder(WCHAR* buffer, int capacity) {
    if (!g_ShellFunctions.getFolderPathW) return false;
    int major = 0, minor = 0;
    bool present = IsMediaCenterPresent(&major, &minor);
    // An Ident that does not read as a version is taken as an old Media
    // Center: its Start-menu folder is the one every version still reads.
    bool appData = present && major >= kMediaCenterAppDataMajor;
    WCHAR base[MAX_PATH];
    if (FAILED(g_ShellFunctions.getFolderPathW(
            nullptr, appData ? kCsidlCommonAppData : kCsidlCommonStartMenu, nullptr, 0, base)))
        return false;
    // A cut text would name another folder.
    return FormatBounded(buffer, capacity, L"%s%s", base,
                         appData ? L"\\Media Center Programs"
                                 : L"\\Programs\\Accessories\\Media Center\\Media Center Programs");
}

HRESULT CreateMediaCenterLink(const WCHAR* name, const WCHAR* target, const WCHAR* arguments) {
    if (!g_ShellFunctions.getFolderPathW || !g_ShellFunctions.createDirectoryExW) return E_FAIL;
    WCHAR folder[kMediaCenterPathChars];
    if (!GetMediaCenterProgramsFolder(folder, kMediaCenterPathChars)) return E_FAIL;
    NoteFolderTree(folder);
    g_ShellFunctions.createDirectoryExW(nullptr, folder, nullptr);

    WCHAR link[kMediaCenterPathChars];
    if (!FormatBounded(link, kMediaCenterPathChars, L"%s\\%s.lnk", folder, name))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);

    // The working folder is the target's folder, with its backslash.
    WCHAR workingDir[kMediaCenterPathChars];
    DWORD n = GetFullPathNameW(target, kMediaCenterPathChars, workingDir, nullptr);
    if (n == 0 || n >= DWORD(kMediaCenterPathChars))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    if (WCHAR* slash = wcsrchr(workingDir, L'\\')) slash[1] = 0;

    return SaveShellLink(link, target, nullptr, workingDir, arguments);
}

bool ProcessMediaCenter(const vorn::XMLTreeNode* element) {
    if (!element) return true;
    // Plain shortcuts beside the Media Center entries never fail the pass.
    ProcessShortcuts(element);

    bool result = true;
    for (uint32_t i = 0; i < element->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = element->GetChild(i);
        if (!vorn::EqualsAsciiNoCase(entry->GetName(), "MediaCenterLink")) continue;
        const vorn::XMLTreeNode* application = FindApplication(entry);
        if (!ReadText(entry, "Name") || !ReadText(entry, "TargetPath") ||
            !ReadText(entry, "TargetFile") || !application) {
            result = false;
            continue;
        }
        OwnedWideString name = ReadCut(entry, "Name");
        OwnedWideString targetPath = ReadCut(entry, "TargetPath");
        OwnedWideString targetFile = ReadCut(entry, "TargetFile");

        NoteFolderTree(targetPath.Get());
        CreateDirectoryTree(targetPath.Get());
        WCHAR path[kShellLinkPathChars];
        if (!FormatBounded(path, kShellLinkPathChars, L"%s\\%s", targetPath.Get(),
                           targetFile.Get()) ||
            !WriteApplicationFile(path, application)) {
            result = false;
            continue;
        }
        if (FAILED(CreateMediaCenterLink(name.Get(), path, L""))) result = false;
    }
    return result;
}

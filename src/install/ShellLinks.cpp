// Shell links (.lnk) and internet shortcuts (.url) of the Shortcuts and
// InternetShortcuts passes.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>

#include "config/ScriptReaders.h"
#include "config/Variables.h"
#include "install/ShellIntegration.h"
#include "install/StepUndo.h"
#include "services/FolderTree.h"
#include "services/FormatBounded.h"
#include "services/Win32Handles.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"

namespace {

// The existence test forms the target in a path of this size.
constexpr int kShortcutTargetChars = MAX_PATH;

// folder, a backslash, file; false when it does not fit.
bool JoinPath(WCHAR* buffer, int capacity, const WCHAR* folder, const WCHAR* file) {
    // The backslash is added even when folder already ends in one. After false the buffer holds a
    // cut path, which must not be used.
    return FormatBounded(buffer, capacity, L"%s\\%s", folder, file);
}

// Opens with no access rights and no sharing: true only for an existing
// file, so a folder counts as missing.
bool TargetFileExists(const WCHAR* path) {
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW does not open a directory, which is what
    // makes a folder fail the test.
    win::Handle file(CreateFileW(path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return file.IsValid();
}

// Appends c to out as %XX.
void AppendPercentByte(char* out, size_t* length, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    // Writes three characters with neither a bounds check nor a terminator, so the caller must
    // have the room: 0xE9 gives "%E9", from 0xE9 >> 4 = 14 and 0xE9 & 15 = 9.
    out[(*length)++] = '%';
    out[(*length)++] = kHex[c >> 4];
    out[(*length)++] = kHex[c & 15];
}

}  // namespace

HRESULT SaveShellLink(const WCHAR* link, const WCHAR* target, const WCHAR* description,
                      const WCHAR* workingDir, const WCHAR* arguments) {
    NoteFileWrite(link);
    win::ComPtr<IShellLinkW> shellLink;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  shellLink.ReceiveVoid());
    if (FAILED(hr)) return hr;
    shellLink->SetPath(target);
    if (description) shellLink->SetDescription(description);
    if (workingDir) shellLink->SetWorkingDirectory(workingDir);
    if (arguments) shellLink->SetArguments(arguments);

    win::ComPtr<IPersistFile> file;
    hr = shellLink->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (SUCCEEDED(hr)) hr = file->Save(link, TRUE);
    return hr;
}

HRESULT CreateShellLink(const WCHAR* targetFolder, const WCHAR* targetFile, const WCHAR* linkFolder,
                        const WCHAR* linkFile, const WCHAR* description, const WCHAR* workingDir,
                        const WCHAR* arguments) {
    WCHAR target[kShellLinkPathChars];
    WCHAR link[kShellLinkPathChars];
    // Both paths are formed before any COM call, so a refusal leaves nothing on disc. With the
    // backslash and the terminator counted, folder and file may have 1022 characters together.
    if (!JoinPath(target, kShellLinkPathChars, targetFolder, targetFile) ||
        !JoinPath(link, kShellLinkPathChars, linkFolder, linkFile))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);

    return SaveShellLink(link, target, description, workingDir, arguments);
}

bool ProcessShortcuts(const vorn::XMLTreeNode* element) {
    bool result = true;
    if (!element) return result;
    for (uint32_t i = 0; i < element->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = element->GetChild(i);
        if (!vorn::EqualsAsciiNoCase(entry->GetName(), "Shortcut")) continue;
        if (!ReadText(entry, "LinkPath") || !ReadText(entry, "LinkFile")) {
            result = false;
            continue;
        }
        OwnedWideString targetPath, targetFile;
        ReadExpandedText(entry, "TargetPath", &targetPath);
        ReadExpandedText(entry, "TargetFile", &targetFile);
        WCHAR target[kShortcutTargetChars];
        bool formed = JoinPath(target, kShortcutTargetChars, targetPath.Get(), targetFile.Get());
        if (!formed || !TargetFileExists(target)) {
            if (!ReadBoolean(entry, "SkipIfNotFound", false)) result = false;
            continue;
        }

        OwnedWideString linkPath, linkFile, arguments, workingDir, description;
        ReadExpandedText(entry, "LinkPath", &linkPath);
        NoteFolderTree(linkPath.Get());
        CreateDirectoryTree(linkPath.Get());
        bool hasArguments = ReadExpandedText(entry, "Arguments", &arguments);
        bool hasWorkingDir = ReadExpandedText(entry, "WorkingDir", &workingDir);
        bool hasDescription = ReadExpandedText(entry, "Description", &description);
        ReadExpandedText(entry, "LinkFile", &linkFile);
        HRESULT hr = CreateShellLink(targetPath.Get(), targetFile.Get(), linkPath.Get(),
                                     linkFile.Get(), hasDescription ? description.Get() : nullptr,
                                     hasWorkingDir ? workingDir.Get() : nullptr,
                                     hasArguments ? arguments.Get() : nullptr);
        if (FAILED(hr)) result = false;
    }
    return result;
}

bool CreateInternetShortcut(const WCHAR* folder, const WCHAR* name, const WCHAR* address) {
    NoteFolderTree(folder);
    CreateDirectoryTree(folder);
    WCHAR path[kInternetShortcutPathChars];
    if (!FormatBounded(path, kInternetShortcutPathChars, L"%s\\%s.url", folder, name)) return false;

    // Each character becomes at most 4 UTF-8 bytes of 3 characters each.
    size_t chars = wcslen(address);
    std::unique_ptr<char[]> url(new (std::nothrow) char[chars * 12 + 1]);
    if (!url) return false;
    size_t length = 0;
    for (size_t i = 0; i < chars; ++i) {
        unsigned c = address[i];
        // "%" is kept as it is: the address may already be encoded.
        if (c >= 0x21 && c < 0x7F) {
            url[length++] = char(c);
            continue;
        }
        // Everything else as its UTF-8 bytes; a surrogate pair is one character.
        char bytes[4];
        int n = 1;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < chars && address[i + 1] >= 0xDC00 &&
            address[i + 1] < 0xE000) {
            n = WideCharToMultiByte(CP_UTF8, 0, address + i, 2, bytes, 4, nullptr, nullptr);
            ++i;
        } else {
            n = WideCharToMultiByte(CP_UTF8, 0, address + i, 1, bytes, 4, nullptr, nullptr);
        }
        for (int k = 0; k < n; ++k) AppendPercentByte(url.get(), &length, (unsigned char)bytes[k]);
    }
    url[length] = 0;

    // Text mode: each line feed is written as CR LF.
    NoteFileWrite(path);
    FILE* file = _wfopen(path, L"wt");
    if (!file) return false;
    bool ok = fputs("[InternetShortcut]\n", file) >= 0 && fprintf(file, "URL=%s\n", url.get()) >= 0;
    if (fclose(file) != 0) ok = false;
    return ok;
}

// Path, Name and URL are all required; an entry lacking one fails the pass, but the entries after
// it are still made. Unlike "Shortcut", the entry name is compared with its letter case.
bool ProcessInternetShortcuts(const vorn::XMLTreeNode* element) {
    bool result = true;
    if (!element) return result;
    for (uint32_t i = 0; i < element->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = element->GetChild(i);
        if (strcmp(entry->GetName(), "InternetShortcut") != 0) continue;
        OwnedWideString path, name, url;
        if (!ReadExpandedText(entry, "Path", &path) || !ReadExpandedText(entry, "Name", &name) ||
            !ReadExpandedText(entry, "URL", &url)) {
            result = false;
            continue;
        }
        if (!CreateInternetShortcut(path.Get(), name.Get(), url.Get())) result = false;
    }
    return result;
}

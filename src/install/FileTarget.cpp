/*
 * Turns the attributes of a file entry into a source name and a full target path, and measures
 * source files. ResolveFileTarget splits the entry's name into folder and file, then puts prefixes
 * before the folder until it contains a colon. Names read from the entry are cut to their buffer,
 * whereas a path that cannot be joined makes the call fail.
 */
#include "install/FileTarget.h"

#include <cwchar>

#include "config/MemFileSystem.h"
#include "config/OwnedWideString.h"
#include "config/ScriptReaders.h"
#include "config/Variables.h"
#include "services/FormatBounded.h"
#include "services/Win32Handles.h"

namespace {

void CopyCut(WCHAR (&out)[kFileEntryNameChars], const WCHAR* text) {
    size_t n = wcsnlen(text, kFileEntryNameChars - 1);
    wmemcpy(out, text, n);
    out[n] = 0;
}

// Target and TargetPath: converted, then expanded in place in a buffer of
// one file name.
void ReadExpandedName(const vorn::XMLTreeNode* entry, const char* attribute,
                      WCHAR (&out)[kFileEntryNameChars]) {
    OwnedWideString value;
    ReadWideText(entry, attribute, &value);
    CopyCut(out, value.Get());
    if (out[0]) ExpandVariables(out, kFileEntryNameChars);
}

// folder = prefix\folder, or prefix alone for an empty folder.
bool PrefixFolder(WCHAR (&folder)[kFileTargetPathChars], const WCHAR* prefix) {
    // Joined apart because folder is both an input and the output; on failure it keeps its old
    // text.
    WCHAR joined[kFileTargetPathChars];
    bool ok = folder[0] ? FormatBounded(joined, kFileTargetPathChars, L"%s\\%s", prefix, folder)
                        : FormatBounded(joined, kFileTargetPathChars, L"%s", prefix);
    if (!ok) return false;
    wmemcpy(folder, joined, wcslen(joined) + 1);
    return true;
}

}  // namespace

void ReadFileSource(const vorn::XMLTreeNode* entry, WCHAR (&source)[kFileEntryNameChars]) {
    OwnedWideString text;
    ReadWideText(entry, "Source", &text);
    CopyCut(source, text.Get());
}

bool ResolveFileTarget(const vorn::XMLTreeNode* entry, const WCHAR* installFolder,
                       FileTarget* target) {
    WCHAR name[kFileEntryNameChars];
    ReadExpandedName(entry, "Target", name);
    // The fallback name is taken as written, without expanding variables.
    if (!name[0]) ReadFileSource(entry, name);

    // The folder part of the name, split off it.
    target->folder[0] = 0;
    const WCHAR* fileName = name;
    // "bin\data\a.dat" becomes folder "bin\data" and name "a.dat"; without a backslash the folder
    // stays empty.
    if (WCHAR* slash = wcsrchr(name, L'\\')) {
        *slash = 0;
        wmemcpy(target->folder, name, wcslen(name) + 1);
        fileName = slash + 1;
    }
    wmemcpy(target->name, fileName, wcslen(fileName) + 1);

    if (!wcschr(target->folder, L':')) {
        WCHAR targetPath[kFileEntryNameChars];
        ReadExpandedName(entry, "TargetPath", targetPath);
        if (targetPath[0] && !PrefixFolder(target->folder, targetPath)) return false;
    }
    // Tested again because TargetPath may have supplied the drive. Folder "bin" with TargetPath
    // "Mods" and install folder "C:\Game" becomes "C:\Game\Mods\bin"; with TargetPath "D:\Mods" it
    // stays "D:\Mods\bin".
    if (!wcschr(target->folder, L':') && !PrefixFolder(target->folder, installFolder)) return false;
    return FormatBounded(target->path, kFileTargetPathChars, L"%s\\%s", target->folder,
                         target->name);
}

bool MeasureDiscFile(const WCHAR* path, uint64_t* size) {
    win::Handle file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid()) return false;
    *size = GetFileSize(file, nullptr);
    return true;
}

bool MeasureSourceFile(FILESYSTEM* fs, const WCHAR* source, uint64_t* size) {
    uint32_t packed = 0;
    // An entry in the given file system hides a disc file of the same name; a null fs goes
    // straight to the disc.
    if (fs && fs->GetEntrySize(source, &packed)) {
        *size = packed;
        return true;
    }
    return MeasureDiscFile(source, size);
}

// The Files pass: each File copied from the payload or from disc, each
// Archive extracted; targets recorded (and what they replace backed up)
// before they are written.
#include "install/FileTransfer.h"

#include <cwchar>
#include <new>

#include "config/Archives.h"
#include "config/Languages.h"
#include "config/ProgramTexts.h"
#include "config/ScriptReaders.h"
#include "config/SetupScript.h"
#include "config/Variables.h"
#include "install/FileTarget.h"
#include "install/InstallPlan.h"
#include "install/Rollback.h"
#include "install/TransferInternal.h"
#include "install/services/FolderTree.h"
#include "install/services/Win32Handles.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"
#include "wizard/FatalError.h"

int32_t g_CurrentDisk = 1;
uint64_t g_BytesTotal = 0;
uint64_t g_BytesDone = 0;
uint64_t g_CurrentFileSize = 0;
InstallProgressCallback g_ProgressCallback = nullptr;
InstallProgressCallback g_PositionReport = nullptr;
TransferCancelQuery g_TransferCancelQuery = nullptr;
HANDLE g_ReadHandle = INVALID_HANDLE_VALUE;
HANDLE g_WriteHandle = INVALID_HANDLE_VALUE;
FILESYSTEM* g_TransferFs = nullptr;
bool g_TransferDiscFull = false;

namespace {

void CopyCut(WCHAR* out, size_t capacity, const WCHAR* text) {
    size_t n = wcsnlen(text, capacity - 1);
    wmemcpy(out, text, n);
    out[n] = 0;
}

bool IsDiscFullError(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

[[noreturn]] void FatalCopyError() {
    // Backups take room until the pass completes, so a disc that the plan
    // found big enough can fill: the user's originals go back over the
    // partial copies (a rename each) before the setup ends, rather than
    // stay in the backup folders unmentioned.
    if (g_TransferDiscFull) RestoreRollbackBackups();
    OwnedWideString format = LocalText(kTextInstallCrcError);
    OwnedWideString readme = LocalText(kTextReadmeFileName);
    FatalError(format.Get(), readme.Get());
}

void InstallFileEntry(const vorn::XMLTreeNode* entry) {
    g_ReadHandle = g_WriteHandle = INVALID_HANDLE_VALUE;
    g_CurrentFileSize = 0;
    WCHAR source[kFileEntryNameChars];
    ReadFileSource(entry, source);

    uint64_t size = 0;
    if (!MeasureSourceFile(g_TransferFs, source, &size)) {
        SelectDisk(ReadInteger(entry, "Disk", g_CurrentDisk));
        if (!MeasureDiscFile(source, &size)) {
            if (ReadBoolean(entry, "SkipIfNotFound", false)) {
                ReportFileProgress(1.0);  // with size 0 the position stays
                return;
            }
            OwnedWideString format = LocalText(kTextInstallFileError);
            FatalError(format.Get(), source);
        }
    }
    g_CurrentFileSize = size;

    // A cut path would name another file; it cannot be copied to.
    FileTarget target;
    if (!ResolveFileTarget(entry, g_InstallPath, &target)) FatalCopyError();
    CreateDirectoryTree(target.folder);
    if (!AddRollbackTarget(target.path)) {
        OwnedWideString format = LocalText(kTextInstallFileWriteError);
        FatalError(format.Get(), target.path);
    }
    SetFileAttributesW(target.path, FILE_ATTRIBUTE_NORMAL);
    if (!CopyOneFile(source, target.path)) FatalCopyError();

    ReportFileProgress(1.0);
    g_BytesDone += g_CurrentFileSize;
    g_ReadHandle = g_WriteHandle = INVALID_HANDLE_VALUE;
}

void InstallArchiveEntry(const vorn::XMLTreeNode* entry) {
    // The folder, with a backslash, in lower case so that the folders the
    // extraction creates get lower-case names.
    WCHAR folder[kTransferNameChars + 1];
    OwnedWideString targetPath;
    ReadExpandedText(entry, "TargetPath", &targetPath);
    CopyCut(folder, kTransferNameChars, targetPath.IsEmpty() ? g_InstallPath : targetPath.Get());
    size_t n = wcslen(folder);
    if (n == 0) FatalError(L"Error reading internal variable");
    if (folder[n - 1] != L'\\') {
        folder[n++] = L'\\';
        folder[n] = 0;
    }
    for (WCHAR* c = folder; *c; ++c)
        if (*c >= L'A' && *c <= L'Z') *c = WCHAR(*c - L'A' + L'a');

    WCHAR source[kFileEntryNameChars];
    ReadFileSource(entry, source);
    uint64_t ignored;
    if (!MeasureDiscFile(source, &ignored)) {
        int32_t disk = ReadInteger(entry, "Disk", g_CurrentDisk);
        if (disk != g_CurrentDisk) SelectDisk(disk);
        if (!MeasureDiscFile(source, &ignored)) {
            OwnedWideString format = LocalText(kTextInstallFileOpenError);
            FatalError(format.Get(), source);
        }
    }

    g_CurrentFileSize = 0;
    g_ReadHandle = g_WriteHandle = INVALID_HANDLE_VALUE;
    if (!ExtractArchive(source, folder, ArchiveCallback)) {
        if (g_MissingVolume[0]) {
            OwnedWideString format = LocalText(kTextInstallFileError);
            FatalError(format.Get(), g_MissingVolume);
        }
        FatalCopyError();
    }
    g_ReadHandle = g_WriteHandle = INVALID_HANDLE_VALUE;
}

}  // namespace

int32_t GetNumDisks() {
    const vorn::XMLTreeNode* root = GetScriptRoot();
    const vorn::XMLTreeNode* install = root ? root->FindChild("Install") : nullptr;
    // The modulo steps of the disc sequence need at least one disc.
    int32_t n = ReadNumber(install, "NumDisks", 1);
    return n < 1 ? 1 : n;
}

bool InstallFiles(const vorn::XMLTreeNode* files, FILESYSTEM* fs,
                  InstallProgressCallback callback) {
    g_BytesTotal = g_SelectedInstallType < g_InstallTypeCount && g_InstallTypes
                       ? GetInstallTypeSize(g_SelectedInstallType)
                       : 0;
    g_ProgressCallback = callback;
    g_TransferFs = fs;
    if (!files) return true;
    for (uint32_t i = 0; i < files->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = files->GetChild(i);
        if (vorn::EqualsAsciiNoCase(entry->GetName(), "Archive"))
            InstallArchiveEntry(entry);
        else if (vorn::EqualsAsciiNoCase(entry->GetName(), "File"))
            InstallFileEntry(entry);
    }
    return true;
}

bool CopyOneFile(const WCHAR* source, const WCHAR* target) {
    FILESYSTEM* fs = g_TransferFs ? g_TransferFs : g_FileSysFs;
    FSFILE* packed = fs ? fs->OpenFile(source) : nullptr;
    HANDLE disc = INVALID_HANDLE_VALUE;
    uint32_t size;
    if (packed) {
        size = packed->GetSize();
    } else {
        disc =
            CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (disc == INVALID_HANDLE_VALUE) return false;
        size = GetFileSize(disc, nullptr);
    }
    HANDLE out = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        if (packed) packed->Close();
        if (disc != INVALID_HANDLE_VALUE) CloseHandle(disc);
        return false;
    }
    // A cancel at a progress report closes these two and ends the thread.
    g_WriteHandle = out;
    g_ReadHandle = disc;
    char* buffer = new (std::nothrow) char[kCopyChunkBytes];
    bool ok = buffer != nullptr;
    uint32_t remaining = size;
    while (ok && remaining > 0) {
        uint32_t n = remaining < kCopyChunkBytes ? remaining : kCopyChunkBytes;
        if (packed) {
            ok = packed->Read(buffer, n) == n;
        } else {
            DWORD got = 0;
            ok = ReadFile(disc, buffer, n, &got, nullptr) && got == n;
        }
        DWORD written = 0;
        if (ok && !WriteFile(out, buffer, n, &written, nullptr)) {
            if (IsDiscFullError(GetLastError())) g_TransferDiscFull = true;
            ok = false;
        } else if (ok && written != n) {
            g_TransferDiscFull = true;  // a short write: no room for the rest
            ok = false;
        }
        if (!ok) break;
        remaining -= n;
        double fraction = double(size - remaining) / double(size);
        // Decided once: a cancel that comes after this question is taken up
        // at the next chunk, never inside the report below.
        if (IsTransferCancelled()) {
            // The report ends the thread; it closes the two handles, but the
            // buffer and the packed file would stay behind.
            delete[] buffer;
            buffer = nullptr;
            if (packed) packed->Close();
            packed = nullptr;
            ReportFileProgress(fraction);
            ok = false;  // a callback that let the thread go on: unfinished
            break;
        }
        ReportFilePosition(fraction);
    }
    delete[] buffer;
    if (packed) packed->Close();
    if (disc != INVALID_HANDLE_VALUE) CloseHandle(disc);
    // Data the system could not write back shows at the close.
    if (!CloseHandle(out)) {
        if (IsDiscFullError(GetLastError())) g_TransferDiscFull = true;
        ok = false;
    }
    g_ReadHandle = g_WriteHandle = INVALID_HANDLE_VALUE;
    return ok;
}

bool IsTransferCancelled() {
    return g_TransferCancelQuery && g_TransferCancelQuery();
}

bool SelectDisk(int32_t number) {
    if (number == g_CurrentDisk) return true;
    if (number != 1 && number != 2 && number > GetNumDisks())
        FatalError(L"%d is not a valid disk-number!\n", number);
    g_CurrentDisk = number;
    return true;
}

bool SelectNextDisk() {
    return SelectDisk(int32_t(uint32_t(g_CurrentDisk) % uint32_t(GetNumDisks())) + 1);
}

namespace {

double OverallFraction(double fileFraction) {
    // Nothing planned: there is nothing left to wait for, so the position
    // is the end rather than a division by zero.
    if (g_BytesTotal == 0) return 1.0;
    return (double(g_BytesDone) + double(g_CurrentFileSize) * fileFraction) / double(g_BytesTotal);
}

}  // namespace

void ReportFileProgress(double fileFraction) {
    if (g_ProgressCallback) g_ProgressCallback(OverallFraction(fileFraction));
}

void ReportFilePosition(double fileFraction) {
    if (g_PositionReport) g_PositionReport(OverallFraction(fileFraction));
}

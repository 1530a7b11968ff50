// The Files pass: each File copied from the payload or from disc, each
// Archive extracted; targets recorded (and what they replace backed up)
// before they are written.
#include "install/FileTransfer.h"

#include <cwchar>
#include <memory>
#include <new>

#include "config/Archives.h"
#include "config/Languages.h"
#include "config/ProgramTexts.h"
#include "config/ScriptReaders.h"
#include "config/SetupScript.h"
#include "config/Variables.h"
#include "install/FileTarget.h"
#include "install/InflateAhead.h"
#include "install/InstallPlan.h"
#include "install/Rollback.h"
#include "install/TransferInternal.h"
#include "services/FolderTree.h"
#include "services/NoFollow.h"
#include "services/StringEdit.h"
#include "services/Win32Handles.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"
#include "wizardbase/FatalError.h"

int32_t g_CurrentDisk = 1;
uint64_t g_BytesTotal = 0;
uint64_t g_BytesDone = 0;
uint64_t g_CurrentFileSize = 0;
InstallProgressCallback g_ProgressCallback = nullptr;
InstallPositionReport g_PositionReport = nullptr;
TransferCancelQuery g_TransferCancelQuery = nullptr;
HANDLE g_ReadHandle = INVALID_HANDLE_VALUE;
HANDLE g_WriteHandle = INVALID_HANDLE_VALUE;
FILESYSTEM* g_TransferFs = nullptr;
bool g_TransferDiscFull = false;
bool g_TransferStopped = false;
bool g_TransferFailed = false;
bool g_CopyTargetUnopened = false;
WCHAR g_TransferFailure[kTransferFailureChars] = {};

namespace {

void CopyCut(WCHAR* out, size_t capacity, const WCHAR* text) {
    size_t n = wcsnlen(text, capacity - 1);
    wmemcpy(out, text, n);
    out[n] = 0;
}

bool IsDiscFullError(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// Backups take room until the pass completes, so a disc that the plan found
// big enough can still fill; that is said as such, not as damage.
bool FailCopy() {
    if (g_TransferDiscFull) return FailTransfer(kTextInstallDiscFull, nullptr);
    OwnedWideString readme = LocalText(kTextReadmeFileName);
    return FailTransfer(kTextInstallCrcError, readme.Get());
}

// False when a cancel or a failure stopped it.
bool InstallFileEntry(const vorn::XMLTreeNode* entry) {
    g_ReadHandle = g_WriteHandle = INVALID_HANDLE_VALUE;
    g_CurrentFileSize = 0;
    WCHAR source[kFileEntryNameChars];
    ReadFileSource(entry, source);

    uint64_t size = 0;
    if (!MeasureSourceFile(g_TransferFs, source, &size)) {
        SelectDisk(ReadInteger(entry, "Disk", g_CurrentDisk));
        if (!MeasureDiscFile(source, &size)) {
            // With size 0 the position stays.
            if (ReadBoolean(entry, "SkipIfNotFound", false)) return ReportFileProgress(1.0);
            return FailTransfer(kTextInstallFileError, source);
        }
    }
    g_CurrentFileSize = size;

    // A cut path would name another file; it cannot be copied to.
    FileTarget target;
    if (!ResolveFileTarget(entry, g_InstallPath, &target)) return FailCopy();
    // A folder that cannot be made shows as the target that cannot be
    // written, but a link on the way is said as such at once.
    if (MakeRollbackFolder(target.folder) == ERROR_REPARSE_TAG_MISMATCH)
        return FailTargetWrite(target.path);
    if (!AddRollbackTarget(target.path)) {
        // The journal, written first, can be what finds the disc full.
        if (IsDiscFullError(GetLastError())) return FailTransfer(kTextInstallDiscFull, nullptr);
        return FailTargetWrite(target.path);
    }
    if (!CopyOneFile(source, target.path)) {
        if (g_TransferStopped) return false;
        // A target that cannot be opened (held by another program, say)
        // is named; a read, data or write failure is the data error.
        if (g_CopyTargetUnopened) return FailTargetWrite(target.path);
        return FailCopy();
    }

    if (!ReportFileProgress(1.0)) return false;
    g_BytesDone += g_CurrentFileSize;
    return true;
}

// False when a cancel or a failure stopped it.
bool InstallArchiveEntry(const vorn::XMLTreeNode* entry) {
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
        if (!MeasureDiscFile(source, &ignored))
            return FailTransfer(kTextInstallFileOpenError, source);
    }

    g_CurrentFileSize = 0;
    if (!ExtractArchive(source, folder, ArchiveCallback)) {
        if (g_TransferStopped) return false;
        if (g_TransferFailed) return false;  // the extraction named it
        if (g_MissingVolume[0]) return FailTransfer(kTextInstallFileError, g_MissingVolume);
        return FailCopy();
    }
    return true;
}

}  // namespace

bool FailTransfer(const wchar_t* key, const WCHAR* argument) {
    if (g_TransferFailed) return false;
    g_TransferFailed = true;
    OwnedWideString text = LocalText(key);
    FormatWithText(g_TransferFailure, kTransferFailureChars, text.Get(),
                   argument ? argument : L"");
    return false;
}

bool FailTargetWrite(const WCHAR* path) {
    WCHAR folder[kTransferPathChars];
    CopyCut(folder, kTransferPathChars, path);
    if (WCHAR* slash = wcsrchr(folder, L'\\')) *slash = 0;
    // Looked at only once the write failed: the copy itself never walks
    // the path.
    const bool linked = IsReparsePointOnTheWay(folder) ||
                        (IsRollbackTarget(path) && !IsRollbackTargetInPlace(path) &&
                         GetLastError() == ERROR_REPARSE_TAG_MISMATCH);
    if (linked) return FailTransfer(kTextInstallLinkedFolder, folder);
    return FailTransfer(kTextInstallFileWriteError, path);
}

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
    g_TransferStopped = false;
    if (!files) return true;
    // Every File target named in the journal at once: one journal write for
    // the pass rather than one per file. A failed write shows at the first
    // target, which then cannot be recorded.
    for (uint32_t i = 0; i < files->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = files->GetChild(i);
        if (!vorn::EqualsAsciiNoCase(entry->GetName(), "File")) continue;
        FileTarget target;
        if (ResolveFileTarget(entry, g_InstallPath, &target)) ListRollbackTarget(target.path);
    }
    WriteRollbackJournal();
    InflateAheadRun ahead(files, fs);
    for (uint32_t i = 0; i < files->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = files->GetChild(i);
        bool goOn = true;
        if (vorn::EqualsAsciiNoCase(entry->GetName(), "Archive"))
            goOn = InstallArchiveEntry(entry);
        else if (vorn::EqualsAsciiNoCase(entry->GetName(), "File"))
            goOn = InstallFileEntry(entry);
        if (!goOn) {
            g_TransferStopped = true;
            return false;
        }
    }
    return true;
}

namespace {

// A packed file of the transfer's file system, closed when the copy ends.
class PackedFile {
public:
    explicit PackedFile(FSFILE* file) : file_(file) {}
    ~PackedFile() {
        if (file_) file_->Close();
    }
    PackedFile(const PackedFile&) = delete;
    PackedFile& operator=(const PackedFile&) = delete;
    FSFILE* operator->() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }

private:
    FSFILE* file_;
};

// Publishes the copy's handles for as long as it holds them.
class PublishedHandles {
public:
    PublishedHandles(HANDLE read, HANDLE write) {
        g_ReadHandle = read;
        g_WriteHandle = write;
    }
    ~PublishedHandles() { g_ReadHandle = g_WriteHandle = INVALID_HANDLE_VALUE; }
    PublishedHandles(const PublishedHandles&) = delete;
    PublishedHandles& operator=(const PublishedHandles&) = delete;
};

}  // namespace

bool CopyOneFile(const WCHAR* source, const WCHAR* target) {
    g_TransferStopped = false;
    g_CopyTargetUnopened = false;
    FILESYSTEM* fs = g_TransferFs ? g_TransferFs : g_FileSysFs;
    InflatedFile ahead(fs, source);
    PackedFile packed(fs && !ahead ? fs->OpenFile(source) : nullptr);
    win::Handle disc;
    uint32_t size;
    if (ahead) {
        size = ahead.GetLength();
    } else if (packed) {
        size = packed->GetSize();
    } else {
        disc.Attach(
            CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!disc.IsValid()) return false;
        size = GetFileSize(disc, nullptr);
    }
    win::Handle out(CreateRollbackTarget(target));
    if (!out.IsValid()) {
        g_CopyTargetUnopened = true;
        return false;
    }
    PublishedHandles published(disc.IsValid() ? disc.Get() : INVALID_HANDLE_VALUE, out.Get());
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyChunkBytes]);
    bool ok = buffer != nullptr;
    uint32_t remaining = size;
    while (ok && remaining > 0) {
        uint32_t n = remaining < kCopyChunkBytes ? remaining : kCopyChunkBytes;
        const char* data = buffer.get();
        if (ahead) {
            data = ahead.Next(n);
            ok = data != nullptr;
        } else if (packed) {
            ok = packed->Read(buffer.get(), n) == n;
        } else {
            DWORD got = 0;
            ok = ReadFile(disc, buffer.get(), n, &got, nullptr) && got == n;
        }
        DWORD written = 0;
        if (ok && !WriteFile(out, data, n, &written, nullptr)) {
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
            g_TransferStopped = !ReportFileProgress(fraction);
            // Unfinished either way; the holders close the files.
            return false;
        }
        ReportFilePosition(fraction);
    }
    // The stored size and the data must agree: a size field that was cut
    // (to 0, say) would otherwise copy a short file as whole.
    if (ok && packed && !packed->IsWhole()) ok = false;
    // Data the system could not write back shows at the close.
    if (!out.Close()) {
        if (IsDiscFullError(GetLastError())) g_TransferDiscFull = true;
        ok = false;
    }
    // The data went into the held folder whatever its name leads to now;
    // a folder swapped meanwhile stops the install all the same.
    if (ok && !IsRollbackTargetInPlace(target)) {
        g_CopyTargetUnopened = true;
        ok = false;
    }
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

bool ReportFileProgress(double fileFraction) {
    return !g_ProgressCallback || g_ProgressCallback(OverallFraction(fileFraction));
}

void ReportFilePosition(double fileFraction) {
    if (g_PositionReport) g_PositionReport(OverallFraction(fileFraction));
}

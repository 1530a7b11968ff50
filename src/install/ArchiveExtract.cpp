// RAR archives, single or split into volumes over several discs, through
// the unRAR library's archive-handle interface.
#include <windows.h>

// The library header needs the Windows types declared first.
#include <unrar/dll.hpp>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "config/Languages.h"
#include "config/ProgramTexts.h"
#include "install/FileTransfer.h"
#include "install/Rollback.h"
#include "install/TransferInternal.h"
#include "services/FolderTree.h"
#include "services/FormatBounded.h"
#include "services/NoFollow.h"
#include "services/Win32Handles.h"

int32_t g_ArchiveStartDisk = 1;
uint32_t g_EntryUnpackedSize = 0;
uint32_t g_EntryBytesDone = 0;
WCHAR g_MissingVolume[kMissingVolumeChars] = {};

static_assert(UCM_CHANGEVOLUMEW == 3 && UCM_NEEDPASSWORDW == 4,
              "the library's UTF-16 requests come before the ANSI ones");
static_assert(kArchiveEntryBegins > UCM_NEEDPASSWORDW, "must not collide with the library");
static_assert(sizeof(wchar_t) == sizeof(WCHAR), "the library's names are UTF-16");

namespace {

constexpr unsigned kCommentBytes = 16384;
// Longest entry name the library reports, terminator included.
constexpr size_t kEntryNameChars = sizeof(RARHeaderDataEx::FileNameW) / sizeof(wchar_t);

// Set when the extraction stopped at a progress report because the user
// cancelled; the library has then closed and removed its output file.
bool g_ExtractionCancelled = false;
// Requests for a volume in a row, to give up on one that stays missing.
WCHAR g_LastAskedVolume[kMissingVolumeChars] = {};
int g_SameVolumeAsks = 0;

void CopyVolumeName(WCHAR* out, const WCHAR* name) {
    size_t n = wcsnlen(name, kMissingVolumeChars - 1);
    wmemcpy(out, name, n);
    out[n] = 0;
}

// The disc a volume should lie on, from the number in its extension after
// one letter: name.r00 on the disc after the first volume's, and so on.
bool ExpectedDiscOf(const WCHAR* volume, int32_t* disc) {
    const WCHAR* dot = wcsrchr(volume, L'.');
    if (!dot) return false;
    const WCHAR* digits = dot + 1;
    if (*digits) ++digits;
    int n = 0;
    if (swscanf(digits, L"%d", &n) != 1) return false;
    uint32_t discs = uint32_t(GetNumDisks());
    *disc = int32_t((uint32_t(g_ArchiveStartDisk) + uint32_t(n)) % discs + 1);
    return true;
}

int OnMissingVolume(const WCHAR* volume) {
    if (wcsncmp(volume, g_LastAskedVolume, kMissingVolumeChars - 1) == 0) {
        ++g_SameVolumeAsks;
    } else {
        CopyVolumeName(g_LastAskedVolume, volume);
        g_SameVolumeAsks = 1;
    }
    int32_t expected = 0;
    bool known = ExpectedDiscOf(volume, &expected);
    SelectNextDisk();
    // With one disc every request expects the disc already taken, so the
    // same name would be retried without end.
    if (known && expected == g_CurrentDisk && g_SameVolumeAsks <= kMaxSameDiskVolumeRetries)
        return 1;  // the library tries the name again
    CopyVolumeName(g_MissingVolume, volume);
    return -1;
}

// The open archive; closed on every way out.
class RarArchive {
public:
    explicit RarArchive(HANDLE handle) : handle_(handle) {}
    ~RarArchive() { Close(); }
    RarArchive(const RarArchive&) = delete;
    RarArchive& operator=(const RarArchive&) = delete;
    void Close() {
        if (handle_) RARCloseArchive(handle_);
        handle_ = nullptr;
    }
    operator HANDLE() const { return handle_; }

private:
    HANDLE handle_;
};

// The header's HostOS of entries packed on Unix.
constexpr unsigned kHostUnix = 3;

bool FailEntry(const WCHAR* entry) {
    return FailTransfer(kTextInstallFileWriteError, entry);
}

bool IsDiscFullError(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// The file the current entry's data goes to, else INVALID_HANDLE_VALUE
// (a folder entry).
HANDLE g_ArchiveOutput = INVALID_HANDLE_VALUE;
// Set when a write of the entry's data failed; the data error follows
// (g_TransferDiscFull tells a full disc).
bool g_ArchiveWriteFailed = false;

// Writes each block of data into the entry's file, then gives the message
// to the extraction's callback (userData). -1 ends the entry.
int CALLBACK WriteThenForward(UINT message, LPARAM userData, LPARAM p1, LPARAM p2) {
    if (message == UCM_PROCESSDATA && g_ArchiveOutput != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!WriteFile(g_ArchiveOutput, reinterpret_cast<const void*>(p1), DWORD(p2), &written,
                       nullptr) ||
            written != DWORD(p2)) {
            // A short write means no room for the rest.
            if (written != DWORD(p2) || IsDiscFullError(GetLastError())) g_TransferDiscFull = true;
            g_ArchiveWriteFailed = true;
            return -1;
        }
    }
    return reinterpret_cast<ArchiveCallbackFn>(userData)(message, 0, p1, p2);
}

constexpr DWORD kEntryCopyChunkBytes = 64 * 1024;

// An entry stored as a copy of an earlier one (the library hands over no
// data for it): the earlier entry's file, which this run wrote under
// folder, copied into out. 0, or the library's error for a missing
// reference or a failed write.
int CopyEarlierEntry(HANDLE out, const WCHAR* folder, const WCHAR* earlier) {
    WCHAR path[kTransferPathChars];
    if (!IsSafeArchiveEntryName(earlier) ||
        !FormatBounded(path, kTransferPathChars, L"%s%s", folder, earlier))
        return ERAR_EREFERENCE;
    for (WCHAR* c = path; *c; ++c)
        if (*c == L'/') *c = L'\\';
    // Only a file of this run, read through its held folder: nothing from
    // outside can be copied in.
    if (!IsRollbackTarget(path)) return ERAR_EREFERENCE;
    win::Handle in(OpenRollbackTargetToRead(path));
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kEntryCopyChunkBytes]);
    if (!in.IsValid() || !buffer) return ERAR_EREFERENCE;
    for (;;) {
        DWORD got = 0, written = 0;
        if (!ReadFile(in, buffer.get(), kEntryCopyChunkBytes, &got, nullptr)) return ERAR_EREAD;
        if (got == 0) return 0;
        if (!WriteFile(out, buffer.get(), got, &written, nullptr) || written != got) {
            if (written != got || IsDiscFullError(GetLastError())) g_TransferDiscFull = true;
            return ERAR_EWRITE;
        }
    }
}

// The entry's time and attributes, as the library would set them on a file
// of its own. 0, or the library's error for a failed write.
int FinishEntryFile(HANDLE out, const RARHeaderDataEx& header) {
    FILETIME utc = {header.MtimeLow, header.MtimeHigh}, local;
    bool timed = utc.dwLowDateTime || utc.dwHighDateTime;
    // Older archives keep only the local time of the DOS format.
    if (!timed)
        timed = DosDateTimeToFileTime(HIWORD(header.FileTime), LOWORD(header.FileTime), &local) &&
                LocalFileTimeToFileTime(&local, &utc);
    DWORD attributes;
    if (header.HostOS == kHostUnix) {
        // Unix mode bits: read-only without the owner's write permission.
        attributes =
            FILE_ATTRIBUTE_ARCHIVE | (header.FileAttr & 0200 ? 0 : FILE_ATTRIBUTE_READONLY);
    } else {
        attributes = header.FileAttr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                        FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    }
    return SetTimeAndAttributes(out, timed ? &utc : nullptr, attributes) ? 0 : ERAR_EWRITE;
}

// The header's RedirType values (the library's header names no constants
// for them): symbolic links (Unix and Windows), junctions, hard links, and
// copies of an earlier entry.
constexpr unsigned kRedirNone = 0;
constexpr unsigned kRedirFileCopy = 5;

// Links, junctions and hard links make later writes land elsewhere (or in
// another entry's data); a game's files are never links. A copy of an
// earlier entry is a plain file.
bool IsLinkEntry(const RARHeaderDataEx& header) {
    return header.RedirType != kRedirNone && header.RedirType != kRedirFileCopy;
}

}  // namespace

bool IsSafeArchiveEntryName(const WCHAR* name) {
    if (!name || !name[0]) return false;
    if (name[0] == L'\\' || name[0] == L'/') return false;
    if (wcschr(name, L':')) return false;  // a drive, or a stream of another file
    const WCHAR* part = name;
    for (;;) {
        const WCHAR* end = part;
        while (*end && *end != L'\\' && *end != L'/') ++end;
        if (end - part == 2 && part[0] == L'.' && part[1] == L'.') return false;
        if (!*end) return true;
        part = end + 1;
    }
}

int CALLBACK ArchiveCallback(UINT message, LPARAM, LPARAM p1, LPARAM p2) {
    switch (message) {
        case UCM_CHANGEVOLUMEW:
            // Decided on the UTF-16 name: the ANSI one cannot hold every
            // name of a folder.
            if (p2 == RAR_VOL_ASK) return OnMissingVolume(reinterpret_cast<const WCHAR*>(p1));
            g_SameVolumeAsks = 0;
            g_LastAskedVolume[0] = 0;
            return 1;
        case UCM_CHANGEVOLUME:
            return 1;  // follows the UTF-16 request, which has decided
        case UCM_PROCESSDATA:
            // Stopping in here would leave the volume open, so only the
            // position is shown. The cancel is decided here, once: -1 ends
            // the entry (its file, part written, is this run's to roll
            // back), and the report after it stops the extraction.
            g_EntryBytesDone += uint32_t(p2);
            if (IsTransferCancelled()) {
                g_ExtractionCancelled = true;
                return -1;
            }
            if (g_EntryUnpackedSize) {
                double fraction = double(g_EntryBytesDone) / double(g_EntryUnpackedSize);
                ReportFilePosition(fraction < 1.0 ? fraction : 1.0);
            }
            return 1;
        case UCM_NEEDPASSWORD:
            return 0;  // encrypted archives are not supported
        case UCM_NEEDPASSWORDW:
            return 0;  // no password; the ANSI request follows
        case kArchiveEntryBegins: {
            const RARHeaderDataEx* header = reinterpret_cast<const RARHeaderDataEx*>(p1);
            g_EntryUnpackedSize = header->UnpSize;
            g_CurrentFileSize = header->UnpSize;
            g_EntryBytesDone = 0;
            return 1;
        }
        default:
            return 0;
    }
}

// The library's names are UTF-16 throughout: its 8-bit interface takes
// them in the OEM code page, which differs from the ANSI one, and cannot
// hold a name outside either.
bool ExtractArchive(const WCHAR* archive, const WCHAR* folder, ArchiveCallbackFn callback) {
    g_ArchiveStartDisk = g_CurrentDisk;
    g_ExtractionCancelled = false;
    g_TransferStopped = false;
    // The library takes its names as modifiable texts.
    WCHAR archiveName[kTransferPathChars];
    if (!FormatBounded(archiveName, kTransferPathChars, L"%s", archive)) return false;

    std::unique_ptr<char[]> comment(new (std::nothrow) char[kCommentBytes]);
    if (!comment) return false;
    RAROpenArchiveDataEx open;
    memset(&open, 0, sizeof open);
    open.ArcNameW = archiveName;
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comment.get();
    open.CmtBufSize = kCommentBytes;
    RarArchive rar(RAROpenArchiveEx(&open));
    comment.reset();  // the comment is not used
    if (!rar || open.OpenResult != 0) return false;
    RARSetCallback(rar, WriteThenForward, reinterpret_cast<LPARAM>(callback));

    // Large for a stack: its name fields take 6 KiB.
    std::unique_ptr<RARHeaderDataEx> header(new (std::nothrow) RARHeaderDataEx);
    if (!header) return false;
    memset(header.get(), 0, sizeof *header);
    // The earlier entry that a copy repeats.
    std::unique_ptr<wchar_t[]> redirName(new (std::nothrow) wchar_t[kEntryNameChars]);
    if (!redirName) return false;
    header->RedirName = redirName.get();
    header->RedirNameSize = kEntryNameChars;
    int result;
    // folder ends with a backslash: the failure names folder itself.
    if (MakeRollbackFolder(folder) == ERROR_REPARSE_TAG_MISMATCH) return FailTargetWrite(folder);
    while ((result = RARReadHeaderEx(rar, header.get())) == 0) {
        const WCHAR* name = header->FileNameW;
        WCHAR entry[kTransferPathChars];
        // A name that fills the library's field may have been cut there.
        bool fits = wcsnlen(name, kEntryNameChars) < kEntryNameChars - 1 &&
                    FormatBounded(entry, kTransferPathChars, L"%s%s", folder, name);
        // A name that leaves the folder would let the backup and the write
        // below reach a file anywhere, so it is refused before anything is
        // done.
        if (!fits || !IsSafeArchiveEntryName(name) || IsLinkEntry(*header))
            return FailEntry(entry);

        for (WCHAR* c = entry; *c; ++c)
            if (*c == L'/') *c = L'\\';
        // The library only tests each entry and hands its data to us: the
        // file is one that we made through its held folder, and no link
        // can take the data elsewhere (it would write by name).
        win::Handle out;
        if (header->Flags & RHDF_DIRECTORY) {
            // A folder entry: no file to record or back up.
            if (MakeRollbackFolder(entry) == ERROR_REPARSE_TAG_MISMATCH)
                return FailTargetWrite(entry);
        } else {
            // The archive need not list an entry's folders before it.
            WCHAR parent[kTransferPathChars];
            wcscpy(parent, entry);
            if (WCHAR* slash = wcsrchr(parent, L'\\')) *slash = 0;
            if (MakeRollbackFolder(parent) == ERROR_REPARSE_TAG_MISMATCH)
                return FailTargetWrite(entry);
            if (!AddRollbackTarget(entry)) {
                // The journal, written first, can be what finds the disc full.
                if (IsDiscFullError(GetLastError()))
                    return FailTransfer(kTextInstallDiscFull, nullptr);
                return FailTargetWrite(entry);
            }
            out.Attach(CreateRollbackTarget(entry));
            if (!out.IsValid()) return FailTargetWrite(entry);
        }

        callback(kArchiveEntryBegins, 0, reinterpret_cast<LPARAM>(header.get()), 0);
        g_ArchiveOutput = out.Get();
        g_ArchiveWriteFailed = false;
        int processed = RARProcessFileW(rar, RAR_TEST, nullptr, nullptr);
        g_ArchiveOutput = INVALID_HANDLE_VALUE;
        if (out.IsValid() && processed == 0 && header->RedirType == kRedirFileCopy)
            processed = CopyEarlierEntry(out, folder, redirName.get());
        if (out.IsValid() && processed == 0 && !g_ArchiveWriteFailed)
            processed = FinishEntryFile(out, *header);
        if (out.IsValid() && !out.Close()) {
            if (IsDiscFullError(GetLastError())) g_TransferDiscFull = true;
            if (processed == 0) processed = ERAR_EWRITE;
        }
        if (g_ExtractionCancelled || IsTransferCancelled()) {
            // The volume is let go at once: the roll-back that follows the
            // stop needs every file closed.
            rar.Close();
            g_TransferStopped = !ReportFileProgress(1.0);
            return false;
        }
        // The archive is still open: a cancel from now on is taken up at
        // the next entry's data.
        ReportFilePosition(1.0);
        g_BytesDone += g_CurrentFileSize;
        if (g_ArchiveWriteFailed) return false;  // the write said why
        if (processed != 0) return false;
        // Written into the held folder whatever its name leads to now; a
        // folder swapped meanwhile stops the install all the same.
        if (!(header->Flags & RHDF_DIRECTORY) && !IsRollbackTargetInPlace(entry))
            return FailTargetWrite(entry);
    }
    return result == ERAR_END_ARCHIVE;
}

// RAR archives, single or split into volumes over several discs, through
// the unRAR library's archive-handle interface.
#include <windows.h>

// The library header needs the Windows types declared first.
#include <unrar/dll.hpp>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "config/Languages.h"
#include "install/FileTransfer.h"
#include "install/Rollback.h"
#include "install/TransferInternal.h"
#include "install/services/FolderTree.h"
#include "install/services/FormatBounded.h"
#include "wizard/FatalError.h"

int32_t g_ArchiveStartDisk = 1;
uint32_t g_EntryUnpackedSize = 0;
uint32_t g_EntryBytesDone = 0;
char g_MissingVolume[kMissingVolumeBytes] = {};

static_assert(UCM_CHANGEVOLUMEW == 3 && UCM_NEEDPASSWORDW == 4,
              "the library's UTF-16 requests are answered by the ANSI ones");
static_assert(kArchiveEntryBegins > UCM_NEEDPASSWORDW, "must not collide with the library");

namespace {

constexpr unsigned kCommentBytes = 16384;

// Set when the extraction stopped at a progress report because the user
// cancelled; the library has then closed and removed its output file.
bool g_ExtractionCancelled = false;
// Requests for a volume in a row, to give up on one that stays missing.
char g_LastAskedVolume[kMissingVolumeBytes] = {};
int g_SameVolumeAsks = 0;

void RememberMissingVolume(const char* name) {
    size_t n = strnlen(name, kMissingVolumeBytes - 1);
    memcpy(g_MissingVolume, name, n);
    g_MissingVolume[n] = 0;
}

// The disc a volume should lie on, from the number in its extension after
// one letter: name.r00 on the disc after the first volume's, and so on.
bool ExpectedDiscOf(const char* volume, int32_t* disc) {
    const char* dot = strrchr(volume, '.');
    if (!dot) return false;
    const char* digits = dot + 1;
    if (*digits) ++digits;
    int n = 0;
    if (sscanf(digits, "%d", &n) != 1) return false;
    uint32_t discs = uint32_t(GetNumDisks());
    *disc = int32_t((uint32_t(g_ArchiveStartDisk) + uint32_t(n)) % discs + 1);
    return true;
}

int OnMissingVolume(const char* volume) {
    if (strncmp(volume, g_LastAskedVolume, kMissingVolumeBytes - 1) == 0) {
        ++g_SameVolumeAsks;
    } else {
        size_t n = strnlen(volume, kMissingVolumeBytes - 1);
        memcpy(g_LastAskedVolume, volume, n);
        g_LastAskedVolume[n] = 0;
        g_SameVolumeAsks = 1;
    }
    int32_t expected = 0;
    bool known = ExpectedDiscOf(volume, &expected);
    SelectNextDisk();
    // With one disc every request expects the disc already taken, so the
    // same name would be retried without end.
    if (known && expected == g_CurrentDisk && g_SameVolumeAsks <= kMaxSameDiskVolumeRetries)
        return 1;  // the library tries the name again
    RememberMissingVolume(volume);
    return -1;
}

}  // namespace

bool IsSafeArchiveEntryName(const char* name) {
    if (!name || !name[0]) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    if (strchr(name, ':')) return false;  // a drive, or a stream of another file
    const char* part = name;
    for (;;) {
        const char* end = part;
        while (*end && *end != '\\' && *end != '/') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!*end) return true;
        part = end + 1;
    }
}

int CALLBACK ArchiveCallback(UINT message, LPARAM, LPARAM p1, LPARAM p2) {
    switch (message) {
        case UCM_CHANGEVOLUME:
            if (p2 == RAR_VOL_ASK) return OnMissingVolume(reinterpret_cast<const char*>(p1));
            g_SameVolumeAsks = 0;
            g_LastAskedVolume[0] = 0;
            return 1;
        case UCM_PROCESSDATA:
            // Ending the thread in here would leave the output file and the
            // volume open, so only the position is shown. The cancel is
            // decided here, once: stopping makes the library close and
            // remove its output, and the report after it ends the thread.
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
        case UCM_CHANGEVOLUMEW:
            return 1;  // leaves the name alone: the ANSI request follows
        case UCM_NEEDPASSWORDW:
            return 0;  // no password; the ANSI request follows
        case kArchiveEntryBegins: {
            const RARHeaderData* header = reinterpret_cast<const RARHeaderData*>(p1);
            g_EntryUnpackedSize = header->UnpSize;
            g_CurrentFileSize = header->UnpSize;
            g_EntryBytesDone = 0;
            return 1;
        }
        default:
            return 0;
    }
}

bool ExtractArchive(const WCHAR* archive, const WCHAR* folder, ArchiveCallbackFn callback) {
    g_ArchiveStartDisk = g_CurrentDisk;
    g_ExtractionCancelled = false;
    char archiveAnsi[kTransferNameChars];
    char folderAnsi[kTransferNameChars];
    if (!WideCharToMultiByte(CP_ACP, 0, archive, -1, archiveAnsi, sizeof archiveAnsi, nullptr,
                             nullptr) ||
        !WideCharToMultiByte(CP_ACP, 0, folder, -1, folderAnsi, sizeof folderAnsi, nullptr,
                             nullptr))
        return false;

    char* comment = new (std::nothrow) char[kCommentBytes];
    if (!comment) return false;
    RAROpenArchiveDataEx open;
    memset(&open, 0, sizeof open);
    open.ArcName = archiveAnsi;
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comment;
    open.CmtBufSize = kCommentBytes;
    HANDLE rar = RAROpenArchiveEx(&open);
    delete[] comment;  // the comment is not used
    if (!rar || open.OpenResult != 0) {
        if (rar) RARCloseArchive(rar);
        return false;
    }
    RARSetCallback(rar, callback, 0);

    RARHeaderData header;
    memset(&header, 0, sizeof header);
    int result;
    while ((result = RARReadHeader(rar, &header)) == 0) {
        CreateDirectoryTree(folder);
        OwnedWideString entryName(header.FileName);
        WCHAR entry[kTransferPathChars];
        bool fits = FormatBounded(entry, kTransferPathChars, L"%s%s", folder, entryName.Get());
        // A name that leaves the folder would let the write test below
        // destroy a file anywhere, so it is refused before anything is done.
        if (!fits || !IsSafeArchiveEntryName(header.FileName)) {
            RARCloseArchive(rar);
            OwnedWideString format = LocalText(L"localID_INSTALL_FILEWRITEERROR");
            FatalError(format.Get(), entry);
        }

        if (header.Flags & RHDF_DIRECTORY) {
            // A folder entry: no file to test, record or back up.
            CreateDirectoryTree(entry);
        } else {
            // The archive need not list an entry's folders before it.
            WCHAR parent[kTransferPathChars];
            wcscpy(parent, entry);
            if (WCHAR* slash = wcsrchr(parent, L'\\')) *slash = 0;
            for (WCHAR* c = parent; *c; ++c)
                if (*c == L'/') *c = L'\\';
            CreateDirectoryTree(parent);

            bool recorded = AddRollbackTarget(entry);
            SetFileAttributesW(entry, FILE_ATTRIBUTE_NORMAL);
            HANDLE test =
                recorded ? CreateFileW(entry, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)
                         : INVALID_HANDLE_VALUE;
            if (test == INVALID_HANDLE_VALUE) {
                RARCloseArchive(rar);
                OwnedWideString format = LocalText(L"localID_INSTALL_FILEWRITEERROR");
                FatalError(format.Get(), entry);
            }
            CloseHandle(test);
            DeleteFileW(entry);
        }

        callback(kArchiveEntryBegins, 0, reinterpret_cast<LPARAM>(&header), 0);
        int processed = RARProcessFile(rar, RAR_EXTRACT, folderAnsi, nullptr);
        if (g_ExtractionCancelled || IsTransferCancelled()) {
            // The archive is closed first so that ending the thread at the
            // report below leaves no volume open.
            RARCloseArchive(rar);
            ReportFileProgress(1.0);
            return false;
        }
        // The archive is still open: a cancel from now on is taken up at
        // the next entry's data.
        ReportFilePosition(1.0);
        g_BytesDone += g_CurrentFileSize;
        if (processed != 0) {
            RARCloseArchive(rar);
            return false;
        }
    }
    RARCloseArchive(rar);
    return result == ERAR_END_ARCHIVE;
}

#include "services/NoFollow.h"

#include <winternl.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace {

// From the native API (ntdll, in every process): opens relative to a held
// folder and renames relative to one, on every NT system.
constexpr ULONG kFileRenameInformation = 10;
constexpr ULONG kFileDispositionInformation = 13;
constexpr ULONG kFileBasicInformation = 4;
constexpr ULONG kFileInternalInformation = 6;
constexpr ULONG kFileOpen = 1, kFileCreate = 2;
constexpr ULONG kDirectoryFile = 0x1, kNonDirectoryFile = 0x40, kSynchronousIo = 0x20,
                kOpenForBackup = 0x4000, kOpenReparsePoint = 0x200000;
constexpr NTSTATUS kNameCollision = NTSTATUS(0xC0000035L);

constexpr ULONG kFileNamesInformation = 12;
constexpr NTSTATUS kNoMoreFiles = NTSTATUS(0x80000006L);

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apc,
                                               PVOID apcContext, PIO_STATUS_BLOCK io,
                                               PVOID buffer, ULONG length,
                                               FILE_INFORMATION_CLASS type, BOOLEAN single,
                                               PUNICODE_STRING mask, BOOLEAN restart);

struct NamesInformation {
    ULONG nextEntryOffset;
    ULONG fileIndex;
    ULONG fileNameLength;
    WCHAR fileName[1];
};

struct RenameInformation {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    ULONG fileNameLength;
    WCHAR fileName[1];
};
struct BasicInformation {
    LARGE_INTEGER creation, lastAccess, lastWrite, change;
    ULONG attributes;
};

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE OpenIn(HANDLE folder, const WCHAR* name, ACCESS_MASK access, ULONG disposition,
              ULONG options, DWORD share) {
    const size_t chars = wcslen(name);
    // A single name, not a path: nothing may lead out of the folder.
    if (chars == 0 || chars > 255 || wcspbrk(name, L"\\/:") || wcscmp(name, L".") == 0 ||
        wcscmp(name, L"..") == 0) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<WCHAR*>(name);
    text.Length = USHORT(chars * sizeof(WCHAR));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE h = nullptr;
    NTSTATUS status = NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                   FILE_ATTRIBUTE_NORMAL, share, disposition,
                                   options | kSynchronousIo | kOpenReparsePoint, nullptr, 0);
    if (status < 0) {
        SetLastError(status == kNameCollision ? ERROR_ALREADY_EXISTS
                                              : RtlNtStatusToDosError(status));
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool SetBasicAttributes(HANDLE file, ULONG attributes) {
    BasicInformation info = {};
    info.attributes = attributes;
    IO_STATUS_BLOCK io;
    return NtSetInformationFile(file, &io, &info, sizeof(info),
                                FILE_INFORMATION_CLASS(kFileBasicInformation)) >= 0;
}

// A handle that shows a reparse point or, where a folder is wanted, none.
bool IsWrongKind(HANDLE h, bool folder) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return true;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    return bool(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != folder;
}

HANDLE Checked(HANDLE h, bool folder) {
    if (h == INVALID_HANDLE_VALUE) return h;
    if (IsWrongKind(h, folder)) {
        CloseHandle(h);
        SetLastError(ERROR_REPARSE_TAG_MISMATCH);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

}  // namespace

bool IsReparsePointOnTheWay(const WCHAR* path) {
    std::unique_ptr<WCHAR[]> part(new (std::nothrow) WCHAR[wcslen(path) + 1]);
    if (!part) return true;
    wcscpy(part.get(), path);
    for (;;) {
        size_t n = wcslen(part.get());
        while (n > 0 && part[n - 1] == L'\\') part[--n] = 0;
        WCHAR* slash = wcsrchr(part.get(), L'\\');
        // The drive's root ("C:", "\\server\share") ends the walk.
        if (!slash || slash == part.get() || (slash - part.get() == 2 && part[1] == L':')) {
            break;
        }
        DWORD attrs = GetFileAttributesW(part.get());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        *slash = 0;
    }
    return false;
}

HANDLE OpenFolderNoFollow(const WCHAR* path) {
    HANDLE h = CreateFileW(path, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                           kShare | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return Checked(h, true);
}

HANDLE CreateFolderIn(HANDLE folder, const WCHAR* name) {
    HANDLE h = OpenIn(folder, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                      kFileCreate, kDirectoryFile | kOpenForBackup, kShare);
    return Checked(h, true);
}

HANDLE OpenFolderIn(HANDLE folder, const WCHAR* name) {
    HANDLE h = OpenIn(folder, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE, kFileOpen,
                      kDirectoryFile | kOpenForBackup, kShare | FILE_SHARE_DELETE);
    return Checked(h, true);
}

HANDLE OpenOrCreateFolderIn(HANDLE folder, const WCHAR* name, bool* made) {
    *made = false;
    // Only passed through: no right to list it is asked for.
    const ACCESS_MASK access = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
    HANDLE h = OpenIn(folder, name, access, kFileOpen, kDirectoryFile | kOpenForBackup,
                      kShare | FILE_SHARE_DELETE);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        h = OpenIn(folder, name, access, kFileCreate, kDirectoryFile | kOpenForBackup,
                   kShare | FILE_SHARE_DELETE);
        *made = h != INVALID_HANDLE_VALUE;
    }
    return Checked(h, true);
}

HANDLE CreateFileIn(HANDLE folder, const WCHAR* name) {
    return OpenIn(folder, name, FILE_GENERIC_WRITE, kFileCreate, kNonDirectoryFile, 0);
}

HANDLE OpenFileToReadIn(HANDLE folder, const WCHAR* name) {
    HANDLE h = OpenIn(folder, name, FILE_GENERIC_READ, kFileOpen, kNonDirectoryFile, kShare);
    return Checked(h, false);
}

HANDLE OpenFileIn(HANDLE folder, const WCHAR* name, const WCHAR* folderPath) {
    if (folderPath) {
        const size_t chars = wcslen(folderPath) + 1 + wcslen(name) + 1;
        std::unique_ptr<WCHAR[]> path(new (std::nothrow) WCHAR[chars]);
        if (!path) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        swprintf(path.get(), chars, L"%ls\\%ls", folderPath, name);
        DWORD attrs = GetFileAttributesW(path.get());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
            SetLastError(ERROR_REPARSE_TAG_MISMATCH);
            return INVALID_HANDLE_VALUE;
        }
    }
    HANDLE h = OpenIn(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                      kFileOpen, kNonDirectoryFile, kShare | FILE_SHARE_DELETE);
    if (h == INVALID_HANDLE_VALUE) return h;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD error = 0;
    if (!GetFileInformationByHandle(h, &info))
        error = GetLastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        error = ERROR_DIRECTORY;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        error = ERROR_REPARSE_TAG_MISMATCH;
    if (error) {
        CloseHandle(h);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool GetFileIdentity(HANDLE file, FileIdentity* id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    id->volume = info.dwVolumeSerialNumber;
    id->high = info.nFileIndexHigh;
    id->low = info.nFileIndexLow;
    return true;
}

bool IsFolderAt(const WCHAR* path, const FileIdentity& id) {
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, kShare | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BasicInformation basic;
    LARGE_INTEGER index;
    IO_STATUS_BLOCK io;
    const bool same =
        NtQueryInformationFile(h, &io, &basic, sizeof(basic),
                               FILE_INFORMATION_CLASS(kFileBasicInformation)) >= 0 &&
        NtQueryInformationFile(h, &io, &index, sizeof(index),
                               FILE_INFORMATION_CLASS(kFileInternalInformation)) >= 0 &&
        (basic.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(basic.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && DWORD(index.LowPart) == id.low &&
        DWORD(index.HighPart) == id.high;
    CloseHandle(h);
    return same;
}

bool MoveByHandle(HANDLE file, HANDLE folder, const WCHAR* name, bool replace) {
    const size_t chars = wcslen(name);
    if (chars == 0 || chars > 255 || wcspbrk(name, L"\\/:")) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const size_t bytes = sizeof(RenameInformation) + chars * sizeof(WCHAR);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bytes]);
    if (!buffer) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    memset(buffer.get(), 0, bytes);
    auto info = reinterpret_cast<RenameInformation*>(buffer.get());
    info->replaceIfExists = replace;
    info->rootDirectory = folder;
    info->fileNameLength = ULONG(chars * sizeof(WCHAR));
    wmemcpy(info->fileName, name, chars);
    IO_STATUS_BLOCK io;
    NTSTATUS status = NtSetInformationFile(file, &io, info, ULONG(bytes),
                                           FILE_INFORMATION_CLASS(kFileRenameInformation));
    if (status < 0) {
        SetLastError(status == kNameCollision ? ERROR_ALREADY_EXISTS
                                              : RtlNtStatusToDosError(status));
        return false;
    }
    return true;
}

bool IsFolderEmpty(HANDLE folder) {
    alignas(8) unsigned char buffer[4096];
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK io;
        NTSTATUS status = NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &io, buffer,
                                               sizeof(buffer),
                                               FILE_INFORMATION_CLASS(kFileNamesInformation),
                                               FALSE, nullptr, restart);
        if (status == kNoMoreFiles) return true;
        if (status < 0) return false;
        for (size_t at = 0;;) {
            auto entry = reinterpret_cast<const NamesInformation*>(buffer + at);
            const ULONG chars = entry->fileNameLength / sizeof(WCHAR);
            const bool dots = (chars == 1 && entry->fileName[0] == L'.') ||
                              (chars == 2 && entry->fileName[0] == L'.' && entry->fileName[1] == L'.');
            if (!dots) return false;
            if (entry->nextEntryOffset == 0) break;
            at += entry->nextEntryOffset;
        }
    }
}

bool ClearReadOnly(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) return true;
    // Zero would mean "unchanged": the archive bit keeps the value non-zero.
    return SetBasicAttributes(file, (info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) |
                                        FILE_ATTRIBUTE_ARCHIVE);
}

bool SetTimeAndAttributes(HANDLE file, const FILETIME* lastWrite, DWORD attributes) {
    BasicInformation info = {};
    if (lastWrite) {
        info.lastWrite.LowPart = lastWrite->dwLowDateTime;
        info.lastWrite.HighPart = LONG(lastWrite->dwHighDateTime);
    }
    info.attributes = attributes;
    IO_STATUS_BLOCK io;
    return NtSetInformationFile(file, &io, &info, sizeof(info),
                                FILE_INFORMATION_CLASS(kFileBasicInformation)) >= 0;
}

bool DeleteByHandle(HANDLE file) {
    ClearReadOnly(file);
    BOOLEAN erase = TRUE;
    IO_STATUS_BLOCK io;
    NTSTATUS status = NtSetInformationFile(file, &io, &erase, sizeof(erase),
                                           FILE_INFORMATION_CLASS(kFileDispositionInformation));
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return false;
    }
    return true;
}

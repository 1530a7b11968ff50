#include "install/Rollback.h"

#include <cwchar>
#include <new>

namespace {

struct RollbackEntry {
    WCHAR* path;
    WCHAR* backup;  // null: nothing was there before, or it is restored/deleted
};

RollbackEntry* g_Entries = nullptr;
size_t g_EntryCount = 0;
size_t g_EntryCapacity = 0;

// Backups are named after their target so that a user who finds one after
// a failed run knows what it is.
constexpr WCHAR kBackupSuffix[] = L".orvbak";
constexpr int kMaxBackupTries = 1000;

WCHAR* CopyText(const WCHAR* text, size_t extra) {
    size_t n = wcslen(text);
    WCHAR* copy = new (std::nothrow) WCHAR[n + extra + 1];
    if (copy) wmemcpy(copy, text, n + 1);
    return copy;
}

bool Grow() {
    if (g_EntryCount < g_EntryCapacity) return true;
    size_t capacity = g_EntryCapacity ? g_EntryCapacity * 2 : 64;
    RollbackEntry* entries = new (std::nothrow) RollbackEntry[capacity];
    if (!entries) return false;
    for (size_t i = 0; i < g_EntryCount; ++i) entries[i] = g_Entries[i];
    delete[] g_Entries;
    g_Entries = entries;
    g_EntryCapacity = capacity;
    return true;
}

// Moves an existing file aside under a free name beside it. Null when there
// is no memory or the move fails for another reason than a taken name.
WCHAR* MoveAside(const WCHAR* path) {
    size_t n = wcslen(path);
    const size_t extra = wcslen(kBackupSuffix) + 8;
    WCHAR* backup = CopyText(path, extra);
    if (!backup) return nullptr;
    for (int attempt = 0; attempt < kMaxBackupTries; ++attempt) {
        if (attempt == 0)
            swprintf(backup + n, extra + 1, L"%ls", kBackupSuffix);
        else
            swprintf(backup + n, extra + 1, L"%ls%d", kBackupSuffix, attempt);
        // A rename within the folder: the same volume, nothing copied.
        if (MoveFileExW(path, backup, 0)) return backup;
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    delete[] backup;
    return nullptr;
}

}  // namespace

bool IsRollbackTarget(const WCHAR* path) {
    for (size_t i = 0; i < g_EntryCount; ++i)
        if (_wcsicmp(g_Entries[i].path, path) == 0) return true;
    return false;
}

bool AddRollbackTarget(const WCHAR* path) {
    if (IsRollbackTarget(path)) return true;
    if (!Grow()) return false;
    WCHAR* copy = CopyText(path, 0);
    if (!copy) return false;
    WCHAR* backup = nullptr;
    DWORD attrs = GetFileAttributesW(path);
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        backup = MoveAside(path);
        if (!backup) {
            delete[] copy;
            return false;
        }
    }
    g_Entries[g_EntryCount++] = RollbackEntry{copy, backup};
    return true;
}

size_t GetRollbackTargetCount() {
    return g_EntryCount;
}
const WCHAR* GetRollbackTarget(size_t index) {
    return g_Entries[index].path;
}
const WCHAR* GetRollbackBackup(size_t index) {
    return g_Entries[index].backup;
}

void DeleteRollbackTargets() {
    for (size_t i = 0; i < g_EntryCount; ++i) {
        const WCHAR* path = g_Entries[i].path;
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path);
    }
}

void RestoreRollbackBackups() {
    for (size_t i = 0; i < g_EntryCount; ++i) {
        RollbackEntry& entry = g_Entries[i];
        if (!entry.backup) continue;
        // A read-only file at the name would refuse the replacement.
        SetFileAttributesW(entry.path, FILE_ATTRIBUTE_NORMAL);
        if (MoveFileExW(entry.backup, entry.path, MOVEFILE_REPLACE_EXISTING)) {
            delete[] entry.backup;
            entry.backup = nullptr;
        }
    }
}

void RollBackInstalledFiles() {
    DeleteRollbackTargets();
    RestoreRollbackBackups();
}

void DeleteRollbackBackups() {
    for (size_t i = 0; i < g_EntryCount; ++i) {
        RollbackEntry& entry = g_Entries[i];
        if (!entry.backup) continue;
        SetFileAttributesW(entry.backup, FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(entry.backup)) {
            delete[] entry.backup;
            entry.backup = nullptr;
        }
    }
}

void ClearRollbackList() {
    for (size_t i = 0; i < g_EntryCount; ++i) {
        delete[] g_Entries[i].path;
        delete[] g_Entries[i].backup;
    }
    g_EntryCount = 0;
}

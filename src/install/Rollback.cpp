#include "install/Rollback.h"

#include <cwchar>
#include <new>

namespace {

struct RollbackEntry {
    WCHAR* path;    // the full path, as GetFullPathNameW spells it
    WCHAR* backup;  // null: nothing was there before, or it is restored/deleted
};

RollbackEntry* g_Entries = nullptr;
size_t g_EntryCount = 0;
size_t g_EntryCapacity = 0;
bool g_Committed = false;

// Backups lie in a folder of their own inside their target's folder: the
// same volume, so a rename and never a copy, and out of reach of removal
// patterns, which match files of one folder only. Each keeps its target's
// name, so that a user who finds one after a failed run knows what it is.
constexpr WCHAR kBackupFolder[] = L".orvbak";
constexpr int kMaxBackupTries = 1000;

WCHAR* CopyText(const WCHAR* text, size_t extra) {
    size_t n = wcslen(text);
    WCHAR* copy = new (std::nothrow) WCHAR[n + extra + 1];
    if (copy) wmemcpy(copy, text, n + 1);
    return copy;
}

// One spelling for every way of naming a file: separators folded, "." and
// ".." resolved, relative names made full. Null when there is no memory.
WCHAR* FullPath(const WCHAR* path) {
    DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return CopyText(path, 0);
    WCHAR* full = new (std::nothrow) WCHAR[needed];
    if (!full) return nullptr;
    DWORD n = GetFullPathNameW(path, needed, full, nullptr);
    if (n == 0 || n >= needed) {
        delete[] full;
        return CopyText(path, 0);
    }
    return full;
}

bool SamePath(const WCHAR* a, const WCHAR* b) {
    return a && b && _wcsicmp(a, b) == 0;
}

bool IsRecorded(const WCHAR* full) {
    for (size_t i = 0; i < g_EntryCount; ++i)
        if (SamePath(g_Entries[i].path, full)) return true;
    return false;
}

// The entry whose live backup lies at full, or g_EntryCount.
size_t FindBackupHolder(const WCHAR* full) {
    for (size_t i = 0; i < g_EntryCount; ++i)
        if (SamePath(g_Entries[i].backup, full)) return i;
    return g_EntryCount;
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

// Moves the file at from to a free name in the backup folder beside
// target, named after target. A name that is recorded as a target is never
// taken, even while nothing lies there yet, so that no deletion of this
// run's files can reach a backup; nor is from itself, which is about to be
// written. Null when there is no memory or the move
// fails for another reason than a taken name.
WCHAR* MoveToBackup(const WCHAR* from, const WCHAR* target) {
    const WCHAR* slash = wcsrchr(target, L'\\');
    if (!slash) return nullptr;
    size_t folderChars = size_t(slash - target) + 1 + wcslen(kBackupFolder);
    size_t chars = folderChars + 1 + wcslen(slash + 1) + 12;
    WCHAR* backup = new (std::nothrow) WCHAR[chars];
    if (!backup) return nullptr;
    swprintf(backup, chars, L"%.*ls\\%ls", int(slash - target), target, kBackupFolder);
    // A folder left by an earlier run is used as it is.
    CreateDirectoryW(backup, nullptr);
    for (int attempt = 0; attempt < kMaxBackupTries; ++attempt) {
        if (attempt == 0)
            swprintf(backup + folderChars, chars - folderChars, L"\\%ls", slash + 1);
        else
            swprintf(backup + folderChars, chars - folderChars, L"\\%ls.%d", slash + 1, attempt);
        if (SamePath(backup, from) || IsRecorded(backup)) continue;
        if (MoveFileExW(from, backup, 0)) return backup;
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    delete[] backup;
    return nullptr;
}

// Gives the last part of full the letter case of the existing file, so
// that a restored file comes back under its own name.
void UseNameOnDisc(WCHAR* full) {
    WCHAR* name = wcsrchr(full, L'\\');
    if (!name || wcspbrk(name, L"*?")) return;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(full, &data);
    if (find == INVALID_HANDLE_VALUE) return;
    FindClose(find);
    if (wcslen(data.cFileName) == wcslen(name + 1) && _wcsicmp(data.cFileName, name + 1) == 0)
        wmemcpy(name + 1, data.cFileName, wcslen(data.cFileName));
}

// The backup folder goes once the last backup in it is gone; one that
// still holds anything (a file of an earlier run, or a target) stays.
void RemoveBackupFolderOf(const WCHAR* backup) {
    WCHAR* folder = CopyText(backup, 0);
    if (!folder) return;
    if (WCHAR* slash = wcsrchr(folder, L'\\')) {
        *slash = 0;
        RemoveDirectoryW(folder);
    }
    delete[] folder;
}

}  // namespace

bool IsRollbackTarget(const WCHAR* path) {
    WCHAR* full = FullPath(path);
    bool found = full && IsRecorded(full);
    delete[] full;
    return found;
}

bool AddRollbackTarget(const WCHAR* path) {
    WCHAR* full = FullPath(path);
    if (!full) return false;
    if (IsRecorded(full)) {
        delete[] full;
        return true;
    }
    if (!Grow()) {
        delete[] full;
        return false;
    }
    // The name is about to be written: a backup lying there moves on first.
    size_t holder = FindBackupHolder(full);
    if (holder < g_EntryCount) {
        WCHAR* moved = MoveToBackup(full, g_Entries[holder].path);
        if (!moved) {
            delete[] full;
            return false;
        }
        delete[] g_Entries[holder].backup;
        g_Entries[holder].backup = moved;
    }
    WCHAR* backup = nullptr;
    DWORD attrs = GetFileAttributesW(full);
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        UseNameOnDisc(full);
        backup = MoveToBackup(full, full);
        if (!backup) {
            delete[] full;
            return false;
        }
    }
    g_Entries[g_EntryCount++] = RollbackEntry{full, backup};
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
            RemoveBackupFolderOf(entry.backup);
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
            RemoveBackupFolderOf(entry.backup);
            delete[] entry.backup;
            entry.backup = nullptr;
        }
    }
}

namespace {

void ForgetEntries() {
    for (size_t i = 0; i < g_EntryCount; ++i) {
        delete[] g_Entries[i].path;
        delete[] g_Entries[i].backup;
    }
    g_EntryCount = 0;
}

}  // namespace

void CommitRollback() {
    DeleteRollbackBackups();
    ForgetEntries();
    g_Committed = true;
}

bool IsRollbackCommitted() {
    return g_Committed;
}

void ClearRollbackList() {
    ForgetEntries();
    g_Committed = false;
}

#include "install/Rollback.h"

#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>
#include <utility>

#include "install/Removal.h"

namespace {

typedef std::unique_ptr<WCHAR[]> Text;

struct RollbackEntry {
    Text path;       // the full path, as GetFullPathNameW spells it
    Text key;        // path in one letter case, for lookups
    Text backup;     // null: nothing was there before, or it is restored/deleted
    Text backupKey;  // backup in one letter case
};

// Entries by the folded form of one of their paths: open addressing with
// linear probing, so that recording and looking up cost the same for the
// fifty-thousandth file as for the first.
class PathIndex {
public:
    // The folded path of an entry that this index holds.
    typedef const WCHAR* (*KeyOf)(size_t entry);
    static constexpr size_t kNone = SIZE_MAX;

    explicit PathIndex(KeyOf keyOf) : keyOf_(keyOf) {}

    size_t Find(const WCHAR* key, uint32_t hash) const {
        if (!capacity_) return kNone;
        for (size_t i = hash & (capacity_ - 1);; i = (i + 1) & (capacity_ - 1)) {
            const Slot& slot = slots_[i];
            if (slot.entry == kEmpty) return kNone;
            if (slot.entry != kDeleted && slot.hash == hash &&
                wcscmp(keyOf_(slot.entry - kFirst), key) == 0)
                return slot.entry - kFirst;
        }
    }
    // Room for this many inserts from now on (an erased slot stays used
    // until the next rehash), so that Insert needs no memory. False when
    // there is none; the index is then unchanged.
    bool Reserve(size_t inserts) {
        size_t capacity = capacity_ ? capacity_ : 256;
        while ((used_ + inserts) * 2 > capacity) capacity *= 2;
        return capacity == capacity_ || Rehash(capacity);
    }
    // Within the room reserved: never fails then.
    bool Insert(size_t entry, uint32_t hash) {
        if ((used_ + 1) * 2 > capacity_ && !Rehash(capacity_ ? capacity_ * 2 : 256)) return false;
        Place(entry, hash);
        ++used_;
        return true;
    }
    void Erase(size_t entry, uint32_t hash) {
        for (size_t i = hash & (capacity_ - 1); capacity_; i = (i + 1) & (capacity_ - 1)) {
            Slot& slot = slots_[i];
            if (slot.entry == kEmpty) return;
            if (slot.entry == entry + kFirst) {
                slot.entry = kDeleted;  // used_ keeps counting it until a rehash
                return;
            }
        }
    }
    void Clear() {
        slots_.reset();
        capacity_ = used_ = 0;
    }

private:
    struct Slot {
        uint32_t hash;
        size_t entry;  // kEmpty, kDeleted, or the entry's number plus kFirst
    };
    static constexpr size_t kEmpty = 0, kDeleted = 1, kFirst = 2;

    void Place(size_t entry, uint32_t hash) {
        size_t i = hash & (capacity_ - 1);
        while (slots_[i].entry != kEmpty && slots_[i].entry != kDeleted)
            i = (i + 1) & (capacity_ - 1);
        slots_[i] = Slot{hash, entry + kFirst};
    }
    bool Rehash(size_t capacity) {
        std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[capacity]);
        if (!slots) return false;
        for (size_t i = 0; i < capacity; ++i) slots[i] = Slot{0, kEmpty};
        std::swap(slots, slots_);
        size_t old = capacity_;
        capacity_ = capacity;
        used_ = 0;
        for (size_t i = 0; i < old; ++i) {
            if (slots[i].entry < kFirst) continue;
            Place(slots[i].entry - kFirst, slots[i].hash);
            ++used_;
        }
        return true;
    }

    KeyOf keyOf_;
    std::unique_ptr<Slot[]> slots_;
    size_t capacity_ = 0;  // a power of two, or 0
    size_t used_ = 0;      // live and deleted slots
};

std::unique_ptr<RollbackEntry[]> g_Entries;
size_t g_EntryCount = 0;
size_t g_EntryCapacity = 0;
bool g_Committed = false;

const WCHAR* TargetKeyOf(size_t entry) {
    return g_Entries[entry].key.get();
}
const WCHAR* BackupKeyOf(size_t entry) {
    return g_Entries[entry].backupKey.get();
}
PathIndex g_Targets(TargetKeyOf);
PathIndex g_Backups(BackupKeyOf);  // only entries with a live backup

// Backups lie in a folder of their own inside their target's folder: the
// same volume, so a rename and never a copy, and out of reach of removal
// patterns, which match files of one folder only. Each keeps its target's
// name, so that a user who finds one after a failed run knows what it is.
constexpr WCHAR kBackupFolder[] = L".orvbak";
constexpr int kMaxBackupTries = 1000;

Text CopyText(const WCHAR* text, size_t extra) {
    size_t n = wcslen(text);
    Text copy(new (std::nothrow) WCHAR[n + extra + 1]);
    if (copy) wmemcpy(copy.get(), text, n + 1);
    return copy;
}

// The file system compares names without regard to case, outside ASCII
// too: one folded form per name.
Text Fold(const WCHAR* path) {
    Text key = CopyText(path, 0);
    if (key) CharUpperBuffW(key.get(), DWORD(wcslen(key.get())));
    return key;
}

uint32_t HashOf(const WCHAR* key) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (; *key; ++key) hash = (hash ^ uint32_t(*key)) * 16777619u;
    return hash;
}

// One spelling for every way of naming a file: separators folded, "." and
// ".." resolved, relative names made full. Null when there is no memory.
Text FullPath(const WCHAR* path) {
    DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return CopyText(path, 0);
    Text full(new (std::nothrow) WCHAR[needed]);
    if (!full) return nullptr;
    DWORD n = GetFullPathNameW(path, needed, full.get(), nullptr);
    if (n == 0 || n >= needed) return CopyText(path, 0);
    return full;
}

// The entry recorded for the folded full path, or PathIndex::kNone.
size_t FindTarget(const WCHAR* key) {
    return g_Targets.Find(key, HashOf(key));
}

// The entry whose live backup lies at the folded full path, or
// PathIndex::kNone.
size_t FindBackupHolder(const WCHAR* key) {
    return g_Backups.Find(key, HashOf(key));
}

bool Grow() {
    if (g_EntryCount < g_EntryCapacity) return true;
    size_t capacity = g_EntryCapacity ? g_EntryCapacity * 2 : 64;
    // Each new entry inserts its target once and a backup at most twice
    // (its own, and one it moves on), so that no insert fails later.
    size_t more = capacity - g_EntryCount;
    if (!g_Targets.Reserve(more) || !g_Backups.Reserve(2 * more)) return false;
    std::unique_ptr<RollbackEntry[]> entries(new (std::nothrow) RollbackEntry[capacity]);
    if (!entries) return false;
    for (size_t i = 0; i < g_EntryCount; ++i) entries[i] = std::move(g_Entries[i]);
    g_Entries = std::move(entries);
    g_EntryCapacity = capacity;
    return true;
}

struct Backup {
    Text path;
    Text key;  // path in one letter case
};

// Gives entry the backup (an empty one: none), keeping the index in step.
// Grow reserved the room, so this cannot fail.
void SetBackup(size_t entry, Backup backup) {
    RollbackEntry& e = g_Entries[entry];
    if (e.backupKey) g_Backups.Erase(entry, HashOf(e.backupKey.get()));
    e.backup = std::move(backup.path);
    e.backupKey = std::move(backup.key);
    if (e.backupKey) g_Backups.Insert(entry, HashOf(e.backupKey.get()));
}

// Moves the file at from to a free name in the backup folder beside
// target, named after target. A name that is recorded as a target is never
// taken, even while nothing lies there yet, so that no deletion of this
// run's files can reach a backup; nor is from itself, which is about to be
// written. Empty when there is no memory or the move fails for another
// reason than a taken name.
Backup MoveToBackup(const WCHAR* from, const WCHAR* target) {
    const WCHAR* slash = wcsrchr(target, L'\\');
    if (!slash) return Backup();
    Text fromKey = Fold(from);
    if (!fromKey) return Backup();
    size_t folderChars = size_t(slash - target) + 1 + wcslen(kBackupFolder);
    size_t chars = folderChars + 1 + wcslen(slash + 1) + 12;
    Text backup(new (std::nothrow) WCHAR[chars]);
    Text key(new (std::nothrow) WCHAR[chars]);
    if (!backup || !key) return Backup();
    swprintf(backup.get(), chars, L"%.*ls\\%ls", int(slash - target), target, kBackupFolder);
    // A folder left by an earlier run is used as it is.
    CreateDirectoryW(backup.get(), nullptr);
    for (int attempt = 0; attempt < kMaxBackupTries; ++attempt) {
        WCHAR* name = backup.get() + folderChars;
        if (attempt == 0)
            swprintf(name, chars - folderChars, L"\\%ls", slash + 1);
        else
            swprintf(name, chars - folderChars, L"\\%ls.%d", slash + 1, attempt);
        wcscpy(key.get(), backup.get());
        CharUpperBuffW(key.get(), DWORD(wcslen(key.get())));
        if (wcscmp(key.get(), fromKey.get()) == 0 || FindTarget(key.get()) != PathIndex::kNone)
            continue;
        if (MoveFileExW(from, backup.get(), 0)) return Backup{std::move(backup), std::move(key)};
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    return Backup();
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
    if (wcslen(data.cFileName) != wcslen(name + 1)) return;
    Text onDisc = Fold(data.cFileName);
    Text asGiven = Fold(name + 1);
    if (onDisc && asGiven && wcscmp(onDisc.get(), asGiven.get()) == 0)
        wmemcpy(name + 1, data.cFileName, wcslen(data.cFileName));
}

// The backup folder goes once the last backup in it is gone; one that
// still holds anything (a file of an earlier run, or a target) stays.
void RemoveBackupFolderOf(const WCHAR* backup) {
    Text folder = CopyText(backup, 0);
    if (!folder) return;
    if (WCHAR* slash = wcsrchr(folder.get(), L'\\')) {
        *slash = 0;
        RemoveDirectoryW(folder.get());
    }
}

// Puts the backup back over path, retrying while something (a virus
// scanner, an indexer) briefly holds either file.
bool RestoreWithRetries(const WCHAR* backup, const WCHAR* path) {
    for (int attempt = 0;; ++attempt) {
        // A read-only file at the name would refuse the replacement.
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        if (MoveFileExW(backup, path, MOVEFILE_REPLACE_EXISTING)) return true;
        if (attempt == kDeleteRetries) return false;
        Sleep(kDeleteRetryDelayMs);
    }
}

}  // namespace

bool IsRollbackTarget(const WCHAR* path) {
    Text full = FullPath(path);
    Text key = full ? Fold(full.get()) : nullptr;
    return key && FindTarget(key.get()) != PathIndex::kNone;
}

bool AddRollbackTarget(const WCHAR* path) {
    Text full = FullPath(path);
    Text key = full ? Fold(full.get()) : nullptr;
    if (!key) return false;
    if (FindTarget(key.get()) != PathIndex::kNone) return true;
    if (!Grow()) return false;
    // The name is about to be written: a backup lying there moves on first.
    size_t holder = FindBackupHolder(key.get());
    if (holder != PathIndex::kNone) {
        Backup moved = MoveToBackup(full.get(), g_Entries[holder].path.get());
        if (!moved.path) return false;
        SetBackup(holder, std::move(moved));
    }
    Backup backup;
    DWORD attrs = GetFileAttributesW(full.get());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        UseNameOnDisc(full.get());
        backup = MoveToBackup(full.get(), full.get());
        if (!backup.path) return false;
    }
    size_t entry = g_EntryCount++;
    g_Entries[entry].path = std::move(full);
    g_Entries[entry].key = std::move(key);
    g_Targets.Insert(entry, HashOf(g_Entries[entry].key.get()));
    SetBackup(entry, std::move(backup));
    return true;
}

size_t GetRollbackTargetCount() {
    return g_EntryCount;
}
const WCHAR* GetRollbackTarget(size_t index) {
    return g_Entries[index].path.get();
}
const WCHAR* GetRollbackBackup(size_t index) {
    return g_Entries[index].backup.get();
}

void DeleteRollbackTargets() {
    for (size_t i = 0; i < g_EntryCount; ++i) {
        Text folder = CopyText(g_Entries[i].path.get(), 0);
        if (!folder) continue;
        WCHAR* slash = wcsrchr(folder.get(), L'\\');
        if (!slash) continue;
        *slash = 0;
        DeleteFileWithRetries(folder.get(), slash + 1);
    }
}

size_t RestoreRollbackBackups() {
    size_t failed = 0;
    for (size_t i = 0; i < g_EntryCount; ++i) {
        RollbackEntry& entry = g_Entries[i];
        if (!entry.backup) continue;
        if (RestoreWithRetries(entry.backup.get(), entry.path.get())) {
            RemoveBackupFolderOf(entry.backup.get());
            SetBackup(i, Backup());
        } else {
            ++failed;
        }
    }
    return failed;
}

namespace {

void ForgetEntries() {
    g_Targets.Clear();
    g_Backups.Clear();
    g_Entries.reset();
    g_EntryCount = g_EntryCapacity = 0;
}

}  // namespace

void RollBackInstalledFiles() {
    DeleteRollbackTargets();
    RestoreRollbackBackups();
    FinishRollback();
}

void FinishRollback() {
    ForgetEntries();
    g_Committed = true;
}

void DeleteRollbackBackups() {
    for (size_t i = 0; i < g_EntryCount; ++i) {
        RollbackEntry& entry = g_Entries[i];
        if (!entry.backup) continue;
        SetFileAttributesW(entry.backup.get(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(entry.backup.get())) {
            RemoveBackupFolderOf(entry.backup.get());
            SetBackup(i, Backup());
        }
    }
}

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

#include "install/Rollback.h"

#include "install/Journal.h"

#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>
#include <utility>

#include "services/FolderTree.h"
#include "services/NoFollow.h"
#include "services/Win32Handles.h"

namespace {

typedef std::unique_ptr<WCHAR[]> Text;

constexpr size_t kNoFolder = SIZE_MAX;

struct RollbackEntry {
    Text path;       // the full path, as GetFullPathNameW spells it
    Text key;        // path in one letter case, for lookups
    size_t folder = kNoFolder;  // the held folder it lies in, once there is one
    size_t backupFolder = kNoFolder;  // the held folder whose backup folder has its backup
    Text backup;     // null: nothing was there before, or it is restored/deleted
    Text backupKey;  // backup in one letter case
    const WCHAR* backupName = nullptr;  // the last part of backup
    FileIdentity backupId;              // the file moved there
    // Recorded as new without a look at the name, its folder being one this
    // run made or the name missing when the folder was read for the listing
    // ahead: only this run's create tells whether anything came there since.
    // Cleared once the create succeeded or the name was looked at.
    bool unlooked = false;
};

// A folder that holds targets, held open from its first target to the end
// of the run, with the backup folder that this run made in it.
struct HeldFolder {
    Text key;  // the folder's full path in one letter case
    Text path;
    FileIdentity id;
    win::Handle folder;
    win::Handle backups;  // made at the folder's first backup
    Text backupsPath;
    FileIdentity backupsId;
    bool made = false;  // this run made it (MakeRollbackFolder, or the journal's home)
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
// At most one new folder per entry, and the installation folder: one more
// than the entries' capacity.
std::unique_ptr<HeldFolder[]> g_Folders;
size_t g_FolderCount = 0;

// A target named in the journal, ahead of its first write or at it: new,
// or replaced with the backup its original goes to.
struct ListedTarget {
    Text path;
    Text key;
    Text backup;  // null: new
    Text backupKey;
    bool absent = false;  // listed ahead as missing from its folder's contents
};
std::unique_ptr<ListedTarget[]> g_Listed;
size_t g_ListedCount = 0;
size_t g_ListedCapacity = 0;

// The installation folder, when the run keeps a journal there: the
// journal and the one backup folder of the run lie in it.
Text g_Home;
Text g_HomeKey;
size_t g_HomeFolder = kNoFolder;
bool g_HomeMade = false;     // this run made the folder
bool g_JournalOpen = false;  // the home is held and its backup folder made
bool g_JournalDirty = false;
size_t g_RestoreFailures = 0;
size_t g_JournalWrites = 0;
JournalText g_JournalText;

const WCHAR* TargetKeyOf(size_t entry) {
    return g_Entries[entry].key.get();
}
const WCHAR* BackupKeyOf(size_t entry) {
    return g_Entries[entry].backupKey.get();
}
const WCHAR* FolderKeyOf(size_t folder) {
    return g_Folders[folder].key.get();
}
PathIndex g_Targets(TargetKeyOf);
PathIndex g_Backups(BackupKeyOf);  // only entries with a live backup
PathIndex g_FolderIndex(FolderKeyOf);
const WCHAR* ListedKeyOf(size_t listed) {
    return g_Listed[listed].key.get();
}
const WCHAR* ReservedKeyOf(size_t listed) {
    return g_Listed[listed].backupKey.get();
}
PathIndex g_ListedIndex(ListedKeyOf);
PathIndex g_Reserved(ReservedKeyOf);  // the backups listed entries name

uint32_t HashOf(const WCHAR* key);

// Folded paths, each once.
struct TextSet {
    std::unique_ptr<Text[]> texts;
    size_t count = 0;
    size_t capacity = 0;
    PathIndex index;
    explicit TextSet(PathIndex::KeyOf keyOf) : index(keyOf) {}
    bool Has(const WCHAR* key) const { return index.Find(key, HashOf(key)) != PathIndex::kNone; }
    // False when there is no memory.
    bool Add(Text key) {
        const uint32_t hash = HashOf(key.get());
        if (index.Find(key.get(), hash) != PathIndex::kNone) return true;
        if (count == capacity) {
            size_t more = capacity ? capacity : 64;
            std::unique_ptr<Text[]> grown(new (std::nothrow) Text[capacity + more]);
            if (!grown || !index.Reserve(capacity + more - count)) return false;
            for (size_t i = 0; i < count; ++i) grown[i] = std::move(texts[i]);
            texts = std::move(grown);
            capacity += more;
        }
        texts[count] = std::move(key);
        index.Insert(count++, hash);
        return true;
    }
    void Clear() {
        index.Clear();
        texts.reset();
        count = capacity = 0;
    }
};

// The folders this run made: a name in one of them that no target took is
// known to be free but for what someone else puts there since, which the
// create itself finds.
extern TextSet g_Made;
const WCHAR* MadeKeyOf(size_t i) {
    return g_Made.texts[i].get();
}
TextSet g_Made(MadeKeyOf);

// What the folders of the targets listed ahead held then: the folders
// missing, the folders read, and the files in those. A target missing there
// is new as far as this run can tell, which saves a look at each name (under
// Wine each look at a missing name reads its whole folder); the create
// finds what comes there since.
extern TextSet g_MissingFolders, g_ReadFolders, g_FilesThere;
const WCHAR* MissingKeyOf(size_t i) {
    return g_MissingFolders.texts[i].get();
}
const WCHAR* ReadKeyOf(size_t i) {
    return g_ReadFolders.texts[i].get();
}
const WCHAR* ThereKeyOf(size_t i) {
    return g_FilesThere.texts[i].get();
}
TextSet g_MissingFolders(MissingKeyOf), g_ReadFolders(ReadKeyOf), g_FilesThere(ThereKeyOf);

// Backups lie in a folder of their own inside their target's folder: the
// same volume, so a rename and never a copy, and out of reach of removal
// patterns, which match files of one folder only. Each keeps its target's
// name, so that a user who finds one after a failed run knows what it is.
// The folder is made new by this run (".orvbak-<process id>", numbered
// when taken): an entry of that name that is already there, a link
// planted in advance among them, is never used.
constexpr WCHAR kBackupFolder[] = L".orvbak";
constexpr int kMaxBackupTries = 1000;
constexpr size_t kBackupFolderChars = 40;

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

// Notes the folder (full path, prefix of chars characters) as made by this
// run. Without memory it is simply not known as made, which costs only the
// looks at its names.
void RememberMadeFolder(const WCHAR* path, size_t chars) {
    Text folder = CopyText(path, 0);
    if (!folder) return;
    folder[chars] = 0;
    Text key = Fold(folder.get());
    if (key) g_Made.Add(std::move(key));
}

bool IsMadeFolder(const WCHAR* key) {
    return g_Made.Has(key);
}

bool Grow() {
    if (g_EntryCount < g_EntryCapacity) return true;
    size_t capacity = g_EntryCapacity ? g_EntryCapacity * 2 : 64;
    // Each new entry inserts its target once and a backup at most twice
    // (its own, and one it moves on), so that no insert fails later.
    size_t more = capacity - g_EntryCount;
    if (!g_Targets.Reserve(more) || !g_Backups.Reserve(2 * more) ||
        !g_FolderIndex.Reserve(more + 1))
        return false;
    std::unique_ptr<RollbackEntry[]> entries(new (std::nothrow) RollbackEntry[capacity]);
    std::unique_ptr<HeldFolder[]> folders(new (std::nothrow) HeldFolder[capacity + 1]);
    if (!entries || !folders) return false;
    for (size_t i = 0; i < g_EntryCount; ++i) entries[i] = std::move(g_Entries[i]);
    for (size_t i = 0; i < g_FolderCount; ++i) {
        folders[i].key = std::move(g_Folders[i].key);
        folders[i].path = std::move(g_Folders[i].path);
        folders[i].id = g_Folders[i].id;
        folders[i].folder.Attach(g_Folders[i].folder.Detach());
        folders[i].backups.Attach(g_Folders[i].backups.Detach());
        folders[i].backupsPath = std::move(g_Folders[i].backupsPath);
        folders[i].backupsId = g_Folders[i].backupsId;
        folders[i].made = g_Folders[i].made;
    }
    g_Entries = std::move(entries);
    g_Folders = std::move(folders);
    g_EntryCapacity = capacity;
    return true;
}

struct Backup {
    Text path;
    Text key;  // path in one letter case
    FileIdentity id;
};

// Gives entry the backup (an empty one: none), keeping the index in step.
// Grow reserved the room, so this cannot fail.
void SetBackup(size_t entry, Backup backup) {
    RollbackEntry& e = g_Entries[entry];
    if (e.backupKey) g_Backups.Erase(entry, HashOf(e.backupKey.get()));
    e.backup = std::move(backup.path);
    e.backupKey = std::move(backup.key);
    e.backupName = e.backup ? wcsrchr(e.backup.get(), L'\\') + 1 : nullptr;
    e.backupId = backup.id;
    if (e.backupKey) g_Backups.Insert(entry, HashOf(e.backupKey.get()));
}

// The held folder that path lies in, opened at its first target: kNoFolder
// when the folder does not exist (then neither does the file), or, with
// *refused set, when it or a folder above it is a reparse point, which
// would let a link decide where the files go.
size_t HoldFolder(Text folderPath, bool* refused) {
    *refused = false;
    if (!folderPath) return kNoFolder;
    Text key = Fold(folderPath.get());
    if (!key) return kNoFolder;
    const uint32_t hash = HashOf(key.get());
    size_t found = g_FolderIndex.Find(key.get(), hash);
    if (found != PathIndex::kNone) return found;
    if (IsReparsePointOnTheWay(folderPath.get())) {
        *refused = true;
        SetLastError(ERROR_REPARSE_TAG_MISMATCH);
        return kNoFolder;
    }
    HANDLE h = OpenFolderNoFollow(folderPath.get());
    if (h == INVALID_HANDLE_VALUE) {
        *refused = GetLastError() == ERROR_REPARSE_TAG_MISMATCH;
        return kNoFolder;
    }
    FileIdentity id;
    if (!GetFileIdentity(h, &id)) {
        CloseHandle(h);
        return kNoFolder;
    }
    // Grow made room for one folder per entry.
    size_t folder = g_FolderCount++;
    g_Folders[folder].made = IsMadeFolder(key.get());
    g_Folders[folder].key = std::move(key);
    g_Folders[folder].path = std::move(folderPath);
    g_Folders[folder].id = id;
    g_Folders[folder].folder.Attach(h);
    g_FolderIndex.Insert(folder, hash);
    return folder;
}
size_t HoldFolderOf(const WCHAR* path, bool* refused) {
    *refused = false;
    Text folderPath = CopyText(path, 0);
    if (!folderPath) return kNoFolder;
    WCHAR* slash = wcsrchr(folderPath.get(), L'\\');
    if (!slash) return kNoFolder;
    *slash = 0;
    return HoldFolder(std::move(folderPath), refused);
}

// True while path still names the held folder of that identity, with no
// reparse point on the way. Asked again before each move and delete: the
// handles already pin the folders, but some file systems (Wine's among
// them) carry out a rename or a delete through a handle by the name it was
// opened under, which a link swapped in since would redirect.
bool StillThere(const WCHAR* path, const FileIdentity& id) {
    if (IsReparsePointOnTheWay(path)) return false;
    win::Handle again(OpenFolderNoFollow(path));
    FileIdentity now;
    return again.IsValid() && GetFileIdentity(again, &now) && now == id;
}
bool FolderStillThere(size_t folder) {
    return StillThere(g_Folders[folder].path.get(), g_Folders[folder].id);
}
bool BackupsStillThere(size_t folder) {
    const HeldFolder& held = g_Folders[folder];
    return held.backups.IsValid() && FolderStillThere(folder) &&
           StillThere(held.backupsPath.get(), held.backupsId);
}

// The backup folder of the held folder, made by this run at its first use.
HANDLE BackupsOf(size_t folder, const WCHAR* folderPath) {
    HeldFolder& held = g_Folders[folder];
    if (held.backups.IsValid()) return held.backups;
    if (held.backupsPath) {
        // Named in the journal before it was made: that name, or none.
        HANDLE h = CreateFolderIn(held.folder, wcsrchr(held.backupsPath.get(), L'\\') + 1);
        if (h != INVALID_HANDLE_VALUE && !GetFileIdentity(h, &held.backupsId)) {
            CloseHandle(h);
            return INVALID_HANDLE_VALUE;
        }
        if (h != INVALID_HANDLE_VALUE) held.backups.Attach(h);
        return h;
    }
    const size_t chars = wcslen(folderPath) + 1 + kBackupFolderChars;
    Text path(new (std::nothrow) WCHAR[chars]);
    if (!path) return INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kMaxBackupTries; ++attempt) {
        WCHAR name[kBackupFolderChars];
        if (attempt == 0)
            swprintf(name, kBackupFolderChars, L"%ls-%lu", kBackupFolder, GetCurrentProcessId());
        else
            swprintf(name, kBackupFolderChars, L"%ls-%lu-%d", kBackupFolder,
                     GetCurrentProcessId(), attempt);
        HANDLE h = CreateFolderIn(held.folder, name);
        if (h != INVALID_HANDLE_VALUE && !GetFileIdentity(h, &held.backupsId)) {
            CloseHandle(h);
            return INVALID_HANDLE_VALUE;
        }
        if (h != INVALID_HANDLE_VALUE) {
            swprintf(path.get(), chars, L"%ls\\%ls", folderPath, name);
            held.backups.Attach(h);
            held.backupsPath = std::move(path);
            return h;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

void UseNameOnDisc(WCHAR* full);

// The backup name of a target's original for one attempt: its own name
// first, then numbered from salt (one per target), so that many targets of
// one name in one backup folder need few attempts.
bool BackupCandidate(WCHAR* out, size_t chars, const WCHAR* backupsPath, const WCHAR* name,
                     int attempt, size_t salt) {
    int n = attempt == 0 ? swprintf(out, chars, L"%ls\\%ls", backupsPath, name)
                         : swprintf(out, chars, L"%ls\\%ls.%lu", backupsPath, name,
                                    static_cast<unsigned long>(salt + size_t(attempt)));
    return n > 0 && size_t(n) < chars;
}

constexpr size_t kNotListed = SIZE_MAX;

// Whether a backup may take the folded name: not the name a file leaves
// (fromKey, about to be written), no recorded or listed target (so that no
// deletion of this run's files can reach a backup), no other listed
// target's backup.
bool IsBackupNameFree(const WCHAR* key, const WCHAR* fromKey, size_t listed) {
    if (wcscmp(key, fromKey) == 0 || FindTarget(key) != PathIndex::kNone) return false;
    const uint32_t hash = HashOf(key);
    if (g_ListedIndex.Find(key, hash) != PathIndex::kNone) return false;
    size_t owner = g_Reserved.Find(key, hash);
    return owner == PathIndex::kNone || owner == listed;
}

bool UsesJournal() {
    return g_Home != nullptr;
}

// The journal names listed's backup as path (null: new); false when there
// is no memory.
bool SetListedBackup(size_t listed, const WCHAR* path) {
    ListedTarget& l = g_Listed[listed];
    if (!path && !l.backup) return true;
    if (path && l.backup && wcscmp(path, l.backup.get()) == 0) return true;
    Text backup = path ? CopyText(path, 0) : nullptr;
    Text key = path ? Fold(path) : nullptr;
    if (path && (!backup || !key)) return false;
    if (l.backupKey) g_Reserved.Erase(listed, HashOf(l.backupKey.get()));
    l.backup = std::move(backup);
    l.backupKey = std::move(key);
    if (l.backupKey) g_Reserved.Insert(listed, HashOf(l.backupKey.get()));
    g_JournalDirty = true;
    return true;
}

// Writes the journal if anything changed since its last write: before any
// target is touched, the journal on disc names it as what happens to it.
bool FlushJournal(JournalState state = JournalState::kCopying) {
    if (!g_JournalOpen || (!g_JournalDirty && state == JournalState::kCopying)) return true;
    const HeldFolder& home = g_Folders[g_HomeFolder];
    if (!g_JournalText.Begin(state, g_HomeMade, home.backupsPath.get())) return false;
    for (size_t i = 0; i < g_ListedCount; ++i)
        if (!g_JournalText.AddTarget(g_Listed[i].path.get(), g_Listed[i].backup.get()))
            return false;
    if (!g_JournalText.End(g_ListedCount)) return false;
    ++g_JournalWrites;
    if (!WriteJournal(g_Home.get(), g_JournalText)) return false;
    g_JournalDirty = false;
    return true;
}

// Moves the open file to a free name in the backup folder of the held
// folder backupFolder, named after target; the journal names that backup
// first. sourceFolder is the held folder the file lies in. Empty when there
// is no memory, the journal could not be written, or the move fails for
// another reason than a taken name.
Backup MoveToBackup(HANDLE file, const WCHAR* fromKey, size_t backupFolder, size_t sourceFolder,
                    const WCHAR* target, size_t listed) {
    const WCHAR* slash = wcsrchr(target, L'\\');
    if (!slash || backupFolder == kNoFolder || sourceFolder == kNoFolder) return Backup();
    // The journal names the backup folder before it is made.
    if (listed != kNotListed && !FlushJournal()) return Backup();
    HANDLE backups = BackupsOf(backupFolder, g_Folders[backupFolder].path.get());
    if (backups == INVALID_HANDLE_VALUE) return Backup();
    const WCHAR* backupsPath = g_Folders[backupFolder].backupsPath.get();
    size_t chars = wcslen(backupsPath) + 1 + wcslen(slash + 1) + 24;
    Text backup(new (std::nothrow) WCHAR[chars]);
    Text key(new (std::nothrow) WCHAR[chars]);
    if (!backup || !key) return Backup();
    const size_t salt = listed != kNotListed ? listed : g_EntryCount;
    for (int attempt = 0; attempt < kMaxBackupTries; ++attempt) {
        if (!BackupCandidate(backup.get(), chars, backupsPath, slash + 1, attempt, salt))
            return Backup();
        wcscpy(key.get(), backup.get());
        CharUpperBuffW(key.get(), DWORD(wcslen(key.get())));
        if (!IsBackupNameFree(key.get(), fromKey, listed)) continue;
        if (listed != kNotListed && (!SetListedBackup(listed, backup.get()) || !FlushJournal()))
            return Backup();
        if (!BackupsStillThere(backupFolder) || !FolderStillThere(sourceFolder)) break;
        const WCHAR* name = backup.get() + wcslen(backupsPath) + 1;
        if (MoveByHandle(file, backups, name, false)) {
            Backup made{std::move(backup), std::move(key), FileIdentity()};
            GetFileIdentity(file, &made.id);
            return made;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return Backup();
}

// True when the folded full path lies inside the installation folder.
bool IsUnderHome(const WCHAR* key) {
    if (!g_HomeKey) return false;
    size_t n = wcslen(g_HomeKey.get());
    return wcsncmp(key, g_HomeKey.get(), n) == 0 && key[n] == L'\\' && key[n + 1];
}

// Where the original of a target in the held folder goes: the run's one
// backup folder in the installation folder when the target lies inside it
// (the same volume: a rename reaches it), else a backup folder made beside
// the target.
size_t BackupFolderFor(const WCHAR* key, size_t folder) {
    return UsesJournal() && g_HomeFolder != kNoFolder && IsUnderHome(key) ? g_HomeFolder : folder;
}

// Holds the installation folder (made if missing) and names the run's
// backup folder in it: once, before the journal's first write.
bool OpenJournal() {
    if (g_JournalOpen) return true;
    if (!Grow()) return false;
    if (GetFileAttributesW(g_Home.get()) == INVALID_FILE_ATTRIBUTES) {
        if (CreateDirectoryTree(g_Home.get()) != 0) return false;
        g_HomeMade = true;
        RememberMadeFolder(g_Home.get(), wcslen(g_Home.get()));
    }
    bool refused = false;
    g_HomeFolder = HoldFolder(CopyText(g_Home.get(), 0), &refused);
    if (g_HomeFolder == kNoFolder) return false;
    // The backup folder's name is chosen now, for the journal to name it
    // before it is made at the first backup: a run stopped before that
    // leaves no folder that no journal mentions.
    const size_t chars = wcslen(g_Home.get()) + 1 + kBackupFolderChars;
    Text backups(new (std::nothrow) WCHAR[chars]);
    if (!backups) return false;
    for (int attempt = 0;; ++attempt) {
        if (attempt == kMaxBackupTries) return false;
        if (attempt == 0)
            swprintf(backups.get(), chars, L"%ls\\%ls-%lu", g_Home.get(), kBackupFolder,
                     GetCurrentProcessId());
        else
            swprintf(backups.get(), chars, L"%ls\\%ls-%lu-%d", g_Home.get(), kBackupFolder,
                     GetCurrentProcessId(), attempt);
        if (GetFileAttributesW(backups.get()) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND)
            break;
    }
    g_Folders[g_HomeFolder].backupsPath = std::move(backups);
    g_JournalOpen = true;
    g_JournalDirty = true;
    return true;
}

void ForgetListingFolders() {
    g_MissingFolders.Clear();
    g_ReadFolders.Clear();
    g_FilesThere.Clear();
}

// Reads the target's folder (full path, and folded) once, for targets
// listed ahead: false when it could not, and the names are to be looked at
// one by one.
bool ReadListingFolder(const WCHAR* full, const WCHAR* key, size_t n) {
    Text folderKey = CopyText(key, 0);
    Text pattern = CopyText(full, 2);
    if (!folderKey || !pattern) return false;
    folderKey[n] = 0;
    if (g_MissingFolders.Has(folderKey.get()) || g_ReadFolders.Has(folderKey.get())) return true;
    wcscpy(pattern.get() + n, L"\\*");
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.get(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
               g_MissingFolders.Add(std::move(folderKey));
    }
    bool ok = true;
    do {
        // Both names of a file: a target may name it by its short one.
        const WCHAR* names[] = {data.cFileName, data.cAlternateFileName};
        for (const WCHAR* name : names) {
            if (!name[0] || wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
            Text there(new (std::nothrow) WCHAR[n + 1 + wcslen(name) + 1]);
            if (!there) {
                ok = false;
                break;
            }
            wmemcpy(there.get(), full, n);
            there[n] = L'\\';
            wcscpy(there.get() + n + 1, name);
            CharUpperBuffW(there.get(), DWORD(wcslen(there.get())));
            ok = g_FilesThere.Add(std::move(there));
        }
    } while (ok && FindNextFileW(find, &data));
    FindClose(find);
    return ok && g_ReadFolders.Add(std::move(folderKey));
}

// Whether the target (full path, and folded) was missing from its folder
// as it was when the first target in it was listed ahead.
bool IsAbsentAtListing(const WCHAR* full, const WCHAR* key) {
    const WCHAR* slash = wcsrchr(key, L'\\');
    if (!slash) return false;
    const size_t n = size_t(slash - key);
    if (!ReadListingFolder(full, key, n)) return false;
    Text folderKey = CopyText(key, 0);
    if (!folderKey) return false;
    folderKey[n] = 0;
    return g_MissingFolders.Has(folderKey.get()) || !g_FilesThere.Has(key);
}

// The listed entry of the full path (listed now when it was not), with
// the backup its original would take if it is there. kNotListed when there
// is no memory.
size_t ListTarget(Text full, Text key, bool ahead) {
    const uint32_t hash = HashOf(key.get());
    size_t found = g_ListedIndex.Find(key.get(), hash);
    if (found != PathIndex::kNone) return found;
    if (g_ListedCount == g_ListedCapacity) {
        size_t capacity = g_ListedCapacity ? g_ListedCapacity * 2 : 256;
        size_t more = capacity - g_ListedCount;
        if (!g_ListedIndex.Reserve(more) || !g_Reserved.Reserve(2 * more)) return kNotListed;
        std::unique_ptr<ListedTarget[]> grown(new (std::nothrow) ListedTarget[capacity]);
        if (!grown) return kNotListed;
        for (size_t i = 0; i < g_ListedCount; ++i) grown[i] = std::move(g_Listed[i]);
        g_Listed = std::move(grown);
        g_ListedCapacity = capacity;
    }
    const bool absent = ahead && IsAbsentAtListing(full.get(), key.get());
    const DWORD attributes = absent ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.get());
    const bool there =
        attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (there) UseNameOnDisc(full.get());
    size_t listed = g_ListedCount++;
    g_Listed[listed].path = std::move(full);
    g_Listed[listed].key = std::move(key);
    g_Listed[listed].absent = absent;
    g_ListedIndex.Insert(listed, hash);
    g_JournalDirty = true;
    if (!there) return listed;
    // The name the move will try first: the run's backup folder for a
    // target inside the installation folder, else the one beside it as it
    // is or would be made.
    const WCHAR* target = g_Listed[listed].path.get();
    const WCHAR* slash = wcsrchr(target, L'\\');
    Text backupsPath;
    if (IsUnderHome(g_Listed[listed].key.get())) {
        backupsPath = CopyText(g_Folders[g_HomeFolder].backupsPath.get(), 0);
    } else {
        backupsPath.reset(new (std::nothrow) WCHAR[size_t(slash - target) + kBackupFolderChars + 2]);
        if (backupsPath)
            swprintf(backupsPath.get(), size_t(slash - target) + kBackupFolderChars + 2,
                     L"%.*ls\\%ls-%lu", int(slash - target), target, kBackupFolder,
                     GetCurrentProcessId());
    }
    if (!backupsPath) return listed;
    size_t chars = wcslen(backupsPath.get()) + wcslen(slash + 1) + 26;
    Text backup(new (std::nothrow) WCHAR[chars]);
    Text backupKey(new (std::nothrow) WCHAR[chars]);
    if (!backup || !backupKey) return listed;
    for (int attempt = 0; attempt < kMaxBackupTries; ++attempt) {
        if (!BackupCandidate(backup.get(), chars, backupsPath.get(), slash + 1, attempt, listed))
            break;
        wcscpy(backupKey.get(), backup.get());
        CharUpperBuffW(backupKey.get(), DWORD(wcslen(backupKey.get())));
        if (!IsBackupNameFree(backupKey.get(), g_Listed[listed].key.get(), listed)) continue;
        SetListedBackup(listed, backup.get());
        break;
    }
    return listed;
}

size_t ListedOf(const WCHAR* key) {
    if (!UsesJournal()) return kNotListed;
    size_t found = g_ListedIndex.Find(key, HashOf(key));
    return found == PathIndex::kNone ? kNotListed : found;
}

// Opens the backup of entry, if it is still the file that was moved there.
HANDLE OpenBackup(const RollbackEntry& entry) {
    if (entry.backupFolder == kNoFolder || !g_Folders[entry.backupFolder].backups.IsValid())
        return INVALID_HANDLE_VALUE;
    HANDLE h = OpenFileIn(g_Folders[entry.backupFolder].backups, entry.backupName);
    FileIdentity id;
    if (h != INVALID_HANDLE_VALUE && (!GetFileIdentity(h, &id) || !(id == entry.backupId))) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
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
// still holds anything (a target of this run) stays. Looked at first, as
// not every file system refuses to mark a full folder for deletion (Wine
// hides its contents then).
void RemoveEmptyBackupFolder(size_t folder) {
    if (folder == kNoFolder) return;
    HeldFolder& held = g_Folders[folder];
    if (!held.backups.IsValid() || !IsFolderEmpty(held.backups) || !BackupsStillThere(folder))
        return;
    // Held without delete sharing, it is opened again for the delete, by
    // name inside its held parent, and only if it is still the same folder.
    held.backups.Close();
    win::Handle again(OpenFolderIn(held.folder, wcsrchr(held.backupsPath.get(), L'\\') + 1));
    FileIdentity id;
    if (again.IsValid() && GetFileIdentity(again, &id) && id == held.backupsId)
        DeleteByHandle(again);
}

// Puts the backup back over its target, retrying while something (a virus
// scanner, an indexer) briefly holds either file. Both ends go through
// handles: the backup checked to be the file moved there, the target's
// folder the one held since the first target in it.
bool RestoreWithRetries(const RollbackEntry& entry) {
    const WCHAR* name = wcsrchr(entry.path.get(), L'\\') + 1;
    HANDLE folder = g_Folders[entry.folder].folder;
    for (int attempt = 0;; ++attempt) {
        win::Handle backup(OpenBackup(entry));
        // A folder swapped for a link is not moved through: the original
        // stays in the backup folder, reported as not put back.
        if (!BackupsStillThere(entry.backupFolder) || !FolderStillThere(entry.folder))
            return false;
        if (backup.IsValid()) {
            // A read-only file at the name would refuse the replacement.
            win::Handle there(OpenFileIn(folder, name, g_Folders[entry.folder].path.get()));
            if (there.IsValid()) ClearReadOnly(there);
            there.Close();
            if (MoveByHandle(backup, folder, name, true)) return true;
        }
        if (attempt == kDeleteRetries) return false;
        Sleep(kDeleteRetryDelayMs);
    }
}

// Moves the file at the target (full path, and folded) in the held folder
// to its backup, which *backup then names; nothing there leaves *backup
// empty. False when a backup could not be made, or the name could not be
// looked at.
bool BackUpOriginal(WCHAR* full, const WCHAR* key, size_t folder, size_t backupFolder,
                    size_t listed, Backup* backup) {
    win::Handle file(OpenFileIn(g_Folders[folder].folder, wcsrchr(full, L'\\') + 1,
                                g_Folders[folder].path.get()));
    if (file.IsValid()) {
        UseNameOnDisc(full);
        *backup = MoveToBackup(file, key, backupFolder, folder, full, listed);
        return backup->path != nullptr;
    }
    // Nothing there (or a folder, or a name no file can have): the write
    // itself tells.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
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
    if (UsesJournal()) {
        Text listedPath = CopyText(full.get(), 0), listedKey = CopyText(key.get(), 0);
        if (!listedPath || !listedKey || !OpenJournal() ||
            ListTarget(std::move(listedPath), std::move(listedKey), false) == kNotListed)
            return false;
    }
    const size_t listed = ListedOf(key.get());
    bool refused = false;
    const size_t folder = HoldFolderOf(full.get(), &refused);
    if (refused) return false;
    // The name is about to be written: a backup lying there moves on first.
    size_t holder = FindBackupHolder(key.get());
    if (holder != PathIndex::kNone) {
        RollbackEntry& h = g_Entries[holder];
        win::Handle file(OpenBackup(h));
        if (!file.IsValid()) return false;
        Backup moved =
            MoveToBackup(file, key.get(), h.backupFolder, h.folder, h.path.get(), ListedOf(h.key.get()));
        if (!moved.path) return false;
        SetBackup(holder, std::move(moved));
    }
    Backup backup;
    const size_t backupFolder = BackupFolderFor(key.get(), folder);
    // A name no target took, in a folder this run made or missing from its
    // folder at the listing, holds nothing but what someone put there
    // since, which the create finds: the look at the name waits for that
    // (CreateRollbackTarget).
    const bool unlooked =
        folder != kNoFolder && holder == PathIndex::kNone &&
        (g_Folders[folder].made || (listed != kNotListed && g_Listed[listed].absent));
    if (folder != kNoFolder && !unlooked &&
        !BackUpOriginal(full.get(), key.get(), folder, backupFolder, listed, &backup))
        return false;
    // Nothing moved: the journal must name it new before it is written.
    if (!backup.path && listed != kNotListed &&
        (!SetListedBackup(listed, nullptr) || !FlushJournal()))
        return false;
    size_t entry = g_EntryCount++;
    g_Entries[entry].path = std::move(full);
    g_Entries[entry].key = std::move(key);
    g_Entries[entry].folder = folder;
    g_Entries[entry].backupFolder = backup.path ? backupFolder : kNoFolder;
    g_Entries[entry].unlooked = unlooked;
    g_Targets.Insert(entry, HashOf(g_Entries[entry].key.get()));
    SetBackup(entry, std::move(backup));
    return true;
}

namespace {

// True while the folder's name leads to a folder with no reparse point on
// the way and, when identity is set, to the held folder itself. A target
// is created through the held handle, which no name redirects, so this
// only tells that the folder is still in place, to stop the install once
// someone swapped it. The walk reads attributes by name, which costs
// little; the identity takes an open, so it is asked once per file.
bool NameLeadsToHeld(size_t folder, bool identity) {
    const HeldFolder& held = g_Folders[folder];
    if (IsReparsePointOnTheWay(held.path.get())) return false;
    return !identity || IsFolderAt(held.path.get(), held.id);
}

// The recorded target at path, with its folder held; PathIndex::kNone with
// the last error set when there is none.
size_t HeldTargetOf(const WCHAR* path) {
    Text full = FullPath(path);
    Text key = full ? Fold(full.get()) : nullptr;
    if (!key) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return PathIndex::kNone;
    }
    const size_t entry = FindTarget(key.get());
    if (entry == PathIndex::kNone) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return entry;
    }
    RollbackEntry& e = g_Entries[entry];
    if (e.folder == kNoFolder) {
        // Recorded before its folder was made: held now, with the checks.
        bool refused = false;
        e.folder = HoldFolderOf(e.path.get(), &refused);
        if (e.folder == kNoFolder) {
            if (!refused) SetLastError(ERROR_PATH_NOT_FOUND);
            return PathIndex::kNone;
        }
    }
    return entry;
}

}  // namespace

DWORD MakeRollbackFolder(const WCHAR* folder) {
    Text full = FullPath(folder);
    if (!full) return ERROR_NOT_ENOUGH_MEMORY;
    size_t n = wcslen(full.get());
    while (n > 3 && full[n - 1] == L'\\') full[--n] = 0;
    Text key = Fold(full.get());
    if (!key) return ERROR_NOT_ENOUGH_MEMORY;
    // Held already: it was made, or found, with every check.
    if (g_FolderIndex.Find(key.get(), HashOf(key.get())) != PathIndex::kNone) return 0;
    size_t madeFrom = 0;
    const DWORD error = CreateFolderTreeNoFollow(full.get(), &madeFrom);
    if (error != 0 || madeFrom == 0) return error;
    // Each level from the first made one down.
    for (size_t at = madeFrom; at <= n; ++at)
        if (at == n || full[at] == L'\\') RememberMadeFolder(full.get(), at);
    return 0;
}

HANDLE CreateRollbackTarget(const WCHAR* path) {
    const size_t entry = HeldTargetOf(path);
    if (entry == PathIndex::kNone) return INVALID_HANDLE_VALUE;
    RollbackEntry& e = g_Entries[entry];
    const HeldFolder& held = g_Folders[e.folder];
    const WCHAR* name = wcsrchr(e.path.get(), L'\\') + 1;
    if (!NameLeadsToHeld(e.folder, false)) {
        SetLastError(ERROR_REPARSE_TAG_MISMATCH);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileIn(held.folder, name);
    if (h != INVALID_HANDLE_VALUE) e.unlooked = false;
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ALREADY_EXISTS) return h;
    if (e.unlooked) {
        // Someone put a file there since the folder was made or read: it is
        // kept as an original found at the record is, and the journal names
        // its backup first.
        Backup backup;
        const size_t backupFolder = BackupFolderFor(e.key.get(), e.folder);
        if (!BackUpOriginal(e.path.get(), e.key.get(), e.folder, backupFolder,
                            ListedOf(e.key.get()), &backup))
            return INVALID_HANDLE_VALUE;
        e.unlooked = false;
        if (backup.path) {
            e.backupFolder = backupFolder;
            SetBackup(entry, std::move(backup));
        }
        h = CreateFileIn(held.folder, name);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ALREADY_EXISTS) return h;
    }
    // What lies there is this run's own earlier write of the name (its
    // original went to the backups when it was recorded), or a file put
    // there since: it goes first, through the held folder. A link or a
    // folder at the name is left alone, and the target is not written.
    win::Handle there(OpenFileIn(held.folder, name, held.path.get()));
    if (there.IsValid()) {
        if (!DeleteByHandle(there)) return INVALID_HANDLE_VALUE;
        there.Close();  // gone at the close
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileIn(held.folder, name);
}

HANDLE OpenRollbackTargetToRead(const WCHAR* path) {
    const size_t entry = HeldTargetOf(path);
    if (entry == PathIndex::kNone) return INVALID_HANDLE_VALUE;
    const RollbackEntry& e = g_Entries[entry];
    return OpenFileToReadIn(g_Folders[e.folder].folder, wcsrchr(e.path.get(), L'\\') + 1);
}

bool IsRollbackTargetInPlace(const WCHAR* path) {
    const size_t entry = HeldTargetOf(path);
    if (entry == PathIndex::kNone) return false;
    if (NameLeadsToHeld(g_Entries[entry].folder, true)) return true;
    SetLastError(ERROR_REPARSE_TAG_MISMATCH);
    return false;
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
        RollbackEntry& entry = g_Entries[i];
        // Never written by this run: whatever lies at the name is someone
        // else's.
        if (entry.unlooked) continue;
        // A target whose folder did not exist when it was recorded: its
        // folder is held now, with the same checks.
        if (entry.folder == kNoFolder) {
            bool refused = false;
            entry.folder = HoldFolderOf(entry.path.get(), &refused);
            if (entry.folder == kNoFolder) continue;
        }
        const WCHAR* name = wcsrchr(entry.path.get(), L'\\') + 1;
        for (int attempt = 0;; ++attempt) {
            if (!FolderStillThere(entry.folder)) break;
            win::Handle file(OpenFileIn(g_Folders[entry.folder].folder, name,
                                        g_Folders[entry.folder].path.get()));
            DWORD error = file.IsValid() ? 0 : GetLastError();
            // Not there, a folder, or a link put there since: nothing to
            // delete.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                error == ERROR_DIRECTORY || error == ERROR_REPARSE_TAG_MISMATCH)
                break;
            if (file.IsValid() && DeleteByHandle(file)) break;
            if (attempt == kDeleteRetries) break;
            Sleep(kDeleteRetryDelayMs);
        }
    }
}

size_t RestoreRollbackBackups() {
    size_t failed = 0;
    for (size_t i = 0; i < g_EntryCount; ++i) {
        RollbackEntry& entry = g_Entries[i];
        if (!entry.backup) continue;
        if (RestoreWithRetries(entry)) {
            SetBackup(i, Backup());
        } else {
            ++failed;
        }
    }
    for (size_t f = 0; f < g_FolderCount; ++f) RemoveEmptyBackupFolder(f);
    g_RestoreFailures += failed;
    return failed;
}

namespace {

void ForgetEntries() {
    g_Targets.Clear();
    g_Backups.Clear();
    g_FolderIndex.Clear();
    g_Entries.reset();
    g_Folders.reset();  // closes the held folders
    g_EntryCount = g_EntryCapacity = g_FolderCount = 0;
    g_ListedIndex.Clear();
    g_Reserved.Clear();
    g_Listed.reset();
    g_ListedCount = g_ListedCapacity = 0;
    g_Made.Clear();
    ForgetListingFolders();
    g_Home.reset();
    g_HomeKey.reset();
    g_HomeFolder = kNoFolder;
    g_HomeMade = g_JournalOpen = g_JournalDirty = false;
    g_RestoreFailures = 0;
}

// The run is over: its journal goes, and with it nothing is left to
// restore. Deleted by path: the installation folder is held, and the
// deletes follow no link.
void CloseJournal() {
    if (g_JournalOpen) DeleteJournal(g_Home.get());
}

}  // namespace

void RollBackInstalledFiles() {
    DeleteRollbackTargets();
    RestoreRollbackBackups();
    FinishRollback();
}

void FinishRollback() {
    // Originals that could not be put back keep the journal in the copying
    // state: the next run tries again, and the backups stay named.
    if (g_RestoreFailures == 0 && g_JournalOpen) {
        FlushJournal(JournalState::kRolledBack);
        CloseJournal();
    }
    ForgetEntries();
    g_Committed = true;
}

void DeleteRollbackBackups() {
    for (size_t i = 0; i < g_EntryCount; ++i) {
        RollbackEntry& entry = g_Entries[i];
        if (!entry.backup) continue;
        // Only the file that was moved there, through the held folder.
        win::Handle file(OpenBackup(entry));
        if (file.IsValid() && BackupsStillThere(entry.backupFolder) && DeleteByHandle(file))
            SetBackup(i, Backup());
    }
    for (size_t f = 0; f < g_FolderCount; ++f) RemoveEmptyBackupFolder(f);
}

void CommitRollback() {
    // Committed before the first backup goes: a journal still in the
    // copying state would have the next run delete the new files with no
    // originals left to put back. If even that write fails, the journal
    // goes first; a leftover backup is then the lesser harm.
    if (g_JournalOpen && !FlushJournal(JournalState::kCommitted)) DeleteJournal(g_Home.get());
    DeleteRollbackBackups();
    CloseJournal();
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

void SetRollbackHome(const WCHAR* folder) {
    g_Home.reset();
    g_HomeKey.reset();
    if (!folder || !folder[0]) return;
    Text full = FullPath(folder);
    if (!full) return;
    size_t n = wcslen(full.get());
    while (n > 3 && full[n - 1] == L'\\') full[--n] = 0;
    g_HomeKey = Fold(full.get());
    if (g_HomeKey) g_Home = std::move(full);
}

void ListRollbackTarget(const WCHAR* path) {
    if (!UsesJournal() || !OpenJournal()) return;
    Text full = FullPath(path);
    Text key = full ? Fold(full.get()) : nullptr;
    if (key) ListTarget(std::move(full), std::move(key), true);
}

bool WriteRollbackJournal() {
    // The listing ahead is over: what its folders held is kept in the
    // listed targets.
    ForgetListingFolders();
    if (!UsesJournal()) return true;
    return OpenJournal() && FlushJournal();
}

size_t GetJournalWriteCount() {
    return g_JournalWrites;
}

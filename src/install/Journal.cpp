#include "install/Journal.h"

#include <cwchar>
#include <new>

#include "services/FolderTree.h"
#include "services/NoFollow.h"
#include "services/Win32Handles.h"

namespace {

constexpr WCHAR kMagic[] = L"Setup journal 1";
constexpr WCHAR kBom = 0xFEFF;
// A journal larger than this is no journal of ours.
constexpr size_t kMaxJournalBytes = 256u << 20;
// Longest folder path the journal's own names are made from.
constexpr size_t kJournalPathChars = 1100;

const WCHAR* StateName(JournalState state) {
    switch (state) {
    case JournalState::kCommitted: return L"committed";
    case JournalState::kRolledBack: return L"rolled back";
    default: return L"copying";
    }
}

bool InFolder(WCHAR (&out)[kJournalPathChars], const WCHAR* folder, const WCHAR* name) {
    int n = swprintf(out, kJournalPathChars, L"%ls\\%ls", folder, name);
    return n > 0 && size_t(n) < kJournalPathChars;
}

// The part after the last backslash, in place: the text before it ends
// there.
WCHAR* SplitLast(WCHAR* path) {
    WCHAR* slash = wcsrchr(path, L'\\');
    if (!slash) return nullptr;
    *slash = 0;
    return slash + 1;
}

std::unique_ptr<WCHAR[]> Copy(const WCHAR* text) {
    size_t n = wcslen(text);
    std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[n + 1]);
    if (copy) wmemcpy(copy.get(), text, n + 1);
    return copy;
}

// Deletes folder\name through handles, never following a link. True when
// nothing of that name is left (or the folder is gone).
bool DeleteNoFollow(const WCHAR* path) {
    std::unique_ptr<WCHAR[]> copy = Copy(path);
    if (!copy) return false;
    WCHAR* name = SplitLast(copy.get());
    if (!name) return false;
    if (DeleteFileWithRetries(copy.get(), name)) return true;
    // Not deleted: either nothing is there, or something that stays (held,
    // a link, or behind a link on the way).
    if (IsReparsePointOnTheWay(copy.get())) return false;
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Removes the folder if it holds nothing, through its handle.
void RemoveFolderIfEmpty(const WCHAR* path) {
    if (IsReparsePointOnTheWay(path)) return;
    std::unique_ptr<WCHAR[]> parentPath = Copy(path);
    if (!parentPath) return;
    WCHAR* name = SplitLast(parentPath.get());
    if (!name) return;
    {
        win::Handle folder(OpenFolderNoFollow(path));
        if (!folder.IsValid() || !IsFolderEmpty(folder)) return;
    }
    // Opened for the delete by name inside its held parent, so that a link
    // swapped in for it since is not what goes.
    win::Handle parent(OpenFolderNoFollow(parentPath.get()));
    if (!parent.IsValid()) return;
    win::Handle folder(OpenFolderIn(parent, name));
    if (folder.IsValid()) DeleteByHandle(folder);
}

// True when path lies inside folder (folder itself excluded), by the
// file system's rules for letter case.
bool IsInside(const WCHAR* path, const WCHAR* folder) {
    size_t n = wcslen(folder);
    if (wcslen(path) <= n + 1 || path[n] != L'\\') return false;
    std::unique_ptr<WCHAR[]> a = Copy(path), b = Copy(folder);
    if (!a || !b) return false;
    CharUpperBuffW(a.get(), DWORD(n));
    CharUpperBuffW(b.get(), DWORD(n));
    return wmemcmp(a.get(), b.get(), n) == 0;
}

// Moves the backup back over its target. True when it is back, or was
// never moved (no backup there: the original never left).
bool PutBack(const JournalEntry& entry) {
    std::unique_ptr<WCHAR[]> backupFolder = Copy(entry.backup);
    std::unique_ptr<WCHAR[]> targetFolder = Copy(entry.target);
    if (!backupFolder || !targetFolder) return false;
    WCHAR* backupName = SplitLast(backupFolder.get());
    WCHAR* targetName = SplitLast(targetFolder.get());
    if (!backupName || !targetName) return false;
    if (IsReparsePointOnTheWay(backupFolder.get())) return false;
    win::Handle backups(OpenFolderNoFollow(backupFolder.get()));
    if (!backups.IsValid())
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    win::Handle backup(OpenFileIn(backups, backupName, backupFolder.get()));
    if (!backup.IsValid()) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    CreateDirectoryTree(targetFolder.get());
    if (IsReparsePointOnTheWay(targetFolder.get())) return false;
    win::Handle folder(OpenFolderNoFollow(targetFolder.get()));
    if (!folder.IsValid()) return false;
    for (int attempt = 0;; ++attempt) {
        // A read-only file at the name would refuse the replacement.
        win::Handle there(OpenFileIn(folder, targetName, targetFolder.get()));
        if (there.IsValid()) ClearReadOnly(there);
        there.Close();
        if (MoveByHandle(backup, folder, targetName, true)) return true;
        if (attempt == kDeleteRetries) return false;
        Sleep(kDeleteRetryDelayMs);
    }
}

// The folders a new target lay in, from its own up to (not including) the
// installation folder, go once empty: the run made them.
void RemoveEmptyFoldersAbove(const WCHAR* target, const WCHAR* home) {
    std::unique_ptr<WCHAR[]> path = Copy(target);
    if (!path) return;
    while (SplitLast(path.get()) && IsInside(path.get(), home)) RemoveFolderIfEmpty(path.get());
}

void Keep(WCHAR* kept, size_t keptChars, const WCHAR* folder) {
    if (!kept || !keptChars) return;
    swprintf(kept, keptChars, L"%ls", folder);
    kept[keptChars - 1] = 0;
}

// A write that failed leaves no temporary file, and its error (a full
// disc says so to the user) as the last error.
bool FailWrite(win::Handle& file, const WCHAR* temp) {
    const DWORD error = GetLastError();
    file.Close();
    DeleteFileW(temp);
    SetLastError(error);
    return false;
}

}  // namespace

bool JournalText::Append(const WCHAR* text) {
    size_t n = wcslen(text);
    if (used_ + n + 1 > capacity_) {
        size_t capacity = capacity_ ? capacity_ : 4096;
        while (used_ + n + 1 > capacity) capacity *= 2;
        std::unique_ptr<WCHAR[]> grown(new (std::nothrow) WCHAR[capacity]);
        if (!grown) {
            failed_ = true;
            return false;
        }
        if (used_) wmemcpy(grown.get(), text_.get(), used_);
        text_ = std::move(grown);
        capacity_ = capacity;
    }
    wmemcpy(text_.get() + used_, text, n);
    used_ += n;
    text_[used_] = 0;
    return true;
}

bool JournalText::Begin(JournalState state, bool folderMade, const WCHAR* backups) {
    Clear();
    failed_ = false;
    const WCHAR bom[] = {kBom, 0};
    return Append(bom) && Append(kMagic) && Append(L"\r\nstate ") && Append(StateName(state)) &&
           Append(L"\r\nfolder ") && Append(folderMade ? L"made" : L"existing") &&
           Append(L"\r\nbackups ") && Append(backups) && Append(L"\r\n");
}

bool JournalText::AddTarget(const WCHAR* target, const WCHAR* backup) {
    if (!backup) return Append(L"new\t") && Append(target) && Append(L"\r\n");
    return Append(L"replaced\t") && Append(target) && Append(L"\t") && Append(backup) &&
           Append(L"\r\n");
}

bool JournalText::End(size_t targets) {
    WCHAR line[40];
    swprintf(line, 40, L"end %lu\r\n", static_cast<unsigned long>(targets));
    return Append(line) && !failed_;
}

bool WriteJournal(const WCHAR* folder, const JournalText& text) {
    WCHAR temp[kJournalPathChars], journal[kJournalPathChars];
    if (!InFolder(temp, folder, kJournalTempName) || !InFolder(journal, folder, kJournalName))
        return false;
    // A new file only: whatever lies at the temporary name (a link planted
    // there among them) is deleted, never written through.
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 2 && h == INVALID_HANDLE_VALUE; ++attempt) {
        h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH |
                            FILE_FLAG_OPEN_REPARSE_POINT,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE &&
            (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return false;
        if (h == INVALID_HANDLE_VALUE && !DeleteNoFollow(temp)) return false;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    win::Handle file(h);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.Text());
    size_t left = text.Chars() * sizeof(WCHAR);
    while (left) {
        DWORD chunk = left > (1u << 20) ? (1u << 20) : DWORD(left), written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0)
            return FailWrite(file, temp);
        bytes += written;
        left -= written;
    }
    if (!FlushFileBuffers(file)) return FailWrite(file, temp);
    file.Close();
    if (!MoveFileExW(temp, journal, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        win::Handle none;
        return FailWrite(none, temp);
    }
    return true;
}

bool DeleteJournal(const WCHAR* folder) {
    WCHAR temp[kJournalPathChars], journal[kJournalPathChars];
    if (!InFolder(temp, folder, kJournalTempName) || !InFolder(journal, folder, kJournalName))
        return false;
    bool gone = DeleteNoFollow(journal);
    return DeleteNoFollow(temp) && gone;
}

bool ParseJournal(const WCHAR* text, size_t chars, ParsedJournal* out) {
    *out = ParsedJournal();
    if (chars && text[0] == kBom) {
        ++text;
        --chars;
    }
    out->buffer.reset(new (std::nothrow) WCHAR[chars + 1]);
    if (!out->buffer) return false;
    WCHAR* buffer = out->buffer.get();
    wmemcpy(buffer, text, chars);
    buffer[chars] = 0;
    if (wcsnlen(buffer, chars + 1) != chars) return false;  // a NUL inside
    size_t lines = 0;
    for (size_t i = 0; i < chars; ++i) lines += buffer[i] == L'\n';
    out->entries.reset(new (std::nothrow) JournalEntry[lines + 1]);
    if (!out->entries) return false;

    // Each line must end with CR LF: a cut last line is no line.
    int header = 0;
    bool ended = false;
    WCHAR* line = buffer;
    while (*line) {
        WCHAR* eol = wcsstr(line, L"\r\n");
        if (!eol || ended) return false;
        *eol = 0;
        WCHAR* next = eol + 2;
        if (header == 0) {
            if (wcscmp(line, kMagic) != 0) return false;
        } else if (header == 1) {
            if (wcsncmp(line, L"state ", 6) != 0) return false;
            const WCHAR* s = line + 6;
            if (wcscmp(s, L"copying") == 0)
                out->state = JournalState::kCopying;
            else if (wcscmp(s, L"committed") == 0)
                out->state = JournalState::kCommitted;
            else if (wcscmp(s, L"rolled back") == 0)
                out->state = JournalState::kRolledBack;
            else
                return false;
        } else if (header == 2) {
            if (wcscmp(line, L"folder made") == 0)
                out->folderMade = true;
            else if (wcscmp(line, L"folder existing") != 0)
                return false;
        } else if (header == 3) {
            if (wcsncmp(line, L"backups ", 8) != 0 || !line[8]) return false;
            out->backups = line + 8;
        } else if (wcsncmp(line, L"new\t", 4) == 0) {
            const WCHAR* target = line + 4;
            if (!*target || wcschr(target, L'\t')) return false;
            out->entries[out->count++] = JournalEntry{target, nullptr};
        } else if (wcsncmp(line, L"replaced\t", 9) == 0) {
            WCHAR* target = line + 9;
            WCHAR* tab = wcschr(target, L'\t');
            if (!tab || tab == target || !tab[1] || wcschr(tab + 1, L'\t')) return false;
            *tab = 0;
            out->entries[out->count++] = JournalEntry{target, tab + 1};
        } else if (wcsncmp(line, L"end ", 4) == 0) {
            WCHAR* stop = nullptr;
            unsigned long n = wcstoul(line + 4, &stop, 10);
            if (!line[4] || *stop || n != out->count) return false;
            ended = true;
        } else {
            return false;
        }
        if (header < 4) ++header;
        line = next;
    }
    // Every target must name a full path: nothing relative to wherever the
    // next run stands.
    for (size_t i = 0; i < out->count; ++i) {
        const JournalEntry& e = out->entries[i];
        if (wcslen(e.target) < 3 || e.target[1] != L':' || e.target[2] != L'\\') return false;
        if (e.backup && (wcslen(e.backup) < 3 || e.backup[1] != L':' || e.backup[2] != L'\\'))
            return false;
    }
    return ended;
}

JournalReadResult ReadJournal(const WCHAR* folder, ParsedJournal* out) {
    WCHAR journal[kJournalPathChars];
    if (!InFolder(journal, folder, kJournalName)) return JournalReadResult::kNone;
    win::Handle file(CreateFileW(journal, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsValid()) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? JournalReadResult::kNone
                   : JournalReadResult::kDamaged;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart > LONGLONG(kMaxJournalBytes) ||
        size.QuadPart % sizeof(WCHAR))
        return JournalReadResult::kDamaged;
    const size_t chars = size_t(size.QuadPart) / sizeof(WCHAR);
    std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[chars + 1]);
    if (!text) return JournalReadResult::kDamaged;
    DWORD read = 0;
    if (chars && (!ReadFile(file, text.get(), DWORD(chars * sizeof(WCHAR)), &read, nullptr) ||
                  read != chars * sizeof(WCHAR)))
        return JournalReadResult::kDamaged;
    return ParseJournal(text.get(), chars, out) ? JournalReadResult::kRead
                                                 : JournalReadResult::kDamaged;
}

RecoveryResult RecoverFromJournal(const WCHAR* folder, WCHAR* kept, size_t keptChars) {
    if (!folder || !folder[0]) return RecoveryResult::kNone;
    ParsedJournal journal;
    JournalReadResult read = ReadJournal(folder, &journal);
    if (read == JournalReadResult::kNone) {
        // Stopped during the first write: nothing was touched yet, only
        // the cut temporary file is left.
        WCHAR temp[kJournalPathChars];
        if (!InFolder(temp, folder, kJournalTempName) ||
            GetFileAttributesW(temp) == INVALID_FILE_ATTRIBUTES)
            return RecoveryResult::kNone;
        return DeleteNoFollow(temp) ? RecoveryResult::kCleaned : RecoveryResult::kNone;
    }
    if (read == JournalReadResult::kDamaged) {
        // Not acted on: what it would name is unknown. The user is told
        // where to look.
        Keep(kept, keptChars, folder);
        return RecoveryResult::kFailed;
    }
    bool ok = true;
    if (journal.state == JournalState::kCommitted) {
        for (size_t i = 0; i < journal.count; ++i)
            if (journal.entries[i].backup) ok = DeleteNoFollow(journal.entries[i].backup) && ok;
    } else {
        // New files first, so that no original put back is deleted after.
        for (size_t i = 0; i < journal.count; ++i)
            if (!journal.entries[i].backup) ok = DeleteNoFollow(journal.entries[i].target) && ok;
        for (size_t i = 0; i < journal.count; ++i)
            if (journal.entries[i].backup) ok = PutBack(journal.entries[i]) && ok;
        for (size_t i = 0; i < journal.count; ++i)
            if (!journal.entries[i].backup)
                RemoveEmptyFoldersAbove(journal.entries[i].target, folder);
    }
    // Backup folders (the run's one, and those beside targets outside the
    // installation folder) go once empty.
    for (size_t i = 0; i < journal.count; ++i) {
        if (!journal.entries[i].backup) continue;
        std::unique_ptr<WCHAR[]> parent = Copy(journal.entries[i].backup);
        if (parent && SplitLast(parent.get())) RemoveFolderIfEmpty(parent.get());
    }
    RemoveFolderIfEmpty(journal.backups);
    if (!ok) {
        Keep(kept, keptChars, journal.backups);
        return RecoveryResult::kFailed;
    }
    if (!DeleteJournal(folder)) {
        Keep(kept, keptChars, folder);
        return RecoveryResult::kFailed;
    }
    if (journal.folderMade && journal.state != JournalState::kCommitted)
        RemoveFolderIfEmpty(folder);
    return journal.state == JournalState::kCommitted ? RecoveryResult::kCleaned
                                                      : RecoveryResult::kRestored;
}

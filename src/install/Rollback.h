// What this run wrote, so that a quit during the copy can undo it.
//
// Every target is recorded before its first write. A target that already
// existed is first moved aside to a backup in a folder that this run makes
// (".orvbak-<process id>"): in the installation folder when a journal is
// kept (SetRollbackHome), else inside the target's own folder; the same
// volume either way, a rename, never a copy, and a folder no removal
// pattern reaches. No
// backup ever lies at a recorded target's name. No link can redirect any
// of this: a target's folder with a reparse point on its way is refused,
// and every move, restore and delete goes through handles of the folders
// held since the first target in them (services/NoFollow.h). Rolling back deletes what this run wrote and then puts every backup
// back. A completed file pass commits: the backups are deleted and nothing
// is rolled back any more. A failure of the file pass rolls back as a quit
// does, before its box.
//
// Written by the install thread; rolled back by that thread after a failed
// file pass, else on the user-interface thread only after it has ended.
#pragma once

#include <windows.h>

#include <cstddef>

// The installation folder, for a run that keeps a journal (install/
// Journal.h) there: set before the first target. Targets inside it have
// their originals moved to the one backup folder this run makes in it
// (".orvbak-<process id>", numbered when taken, never an existing entry);
// targets elsewhere keep a backup folder beside them, as a rename cannot
// leave their volume. Every target is named in the journal before it is
// touched; the journal is marked committed before the backups go, removed
// after a commit or a complete roll-back, and kept when an original could
// not be put back. Null (the default, and after every commit and
// roll-back): no journal.
void SetRollbackHome(const WCHAR* folder);
// Names a target in the journal ahead of its first write (new, or
// replaced with the backup its original would take), without writing it:
// a run lists its targets in one go and writes once. A listed target that
// is never touched is harmless to a restore. Each folder is read once for
// the targets listed ahead in it, not each name looked at.
void ListRollbackTarget(const WCHAR* path);
// Writes the journal if anything listed is not in it yet.
bool WriteRollbackJournal();
// How often this process wrote a journal (for the benchmark).
size_t GetJournalWriteCount();

// Records path once: every spelling of one file (separators, "." and "..",
// letter case, also outside ASCII) is one target, kept as its full path.
// Recording and looking up take the same time however many are recorded. On its first record
// an existing file of that name is moved to a backup; a backup lying at
// that name moves to another backup name first. A name that is free as far
// as the run knows (its folder made by MakeRollbackFolder, or the name
// missing from its folder when listed ahead) is not looked at here: the
// create finds what came there since, and backs it up then. False when a backup could
// not be made (the file is then untouched and not recorded), when the
// target's folder or one above it is a reparse point (last error
// ERROR_REPARSE_TAG_MISMATCH; nothing is moved), or when there is no
// memory, or when the journal could not be written first.
bool AddRollbackTarget(const WCHAR* path);
// Makes the folder a target goes to: each missing level inside its
// parent, never through a reparse point (services/FolderTree.h), unless it
// is already held for a target. 0, or the error (ERROR_REPARSE_TAG_MISMATCH
// for a link on the way). The levels it makes are known to this run as
// holding none of its targets yet.
DWORD MakeRollbackFolder(const WCHAR* folder);
// Opens a recorded target for writing as a new file made inside its held
// folder: no link, at the name or swapped in for the folder since it was
// held, can send the data elsewhere, and nothing lying at the name is
// written through (this run's own earlier write of it is deleted first, a
// file put at a name recorded unseen is backed up first).
// Refused with ERROR_REPARSE_TAG_MISMATCH when the folder's name no longer
// leads to the held folder; INVALID_HANDLE_VALUE with the last error for
// any other failure.
HANDLE CreateRollbackTarget(const WCHAR* path);
// Opens a recorded target that this run wrote for reading, through its held
// folder. INVALID_HANDLE_VALUE with the last error when it cannot.
HANDLE OpenRollbackTargetToRead(const WCHAR* path);
// Asked once a target is written: false (ERROR_REPARSE_TAG_MISMATCH) when
// its folder's name no longer leads to the held folder, someone having
// swapped it meanwhile.
bool IsRollbackTargetInPlace(const WCHAR* path);
bool IsRollbackTarget(const WCHAR* path);
size_t GetRollbackTargetCount();
const WCHAR* GetRollbackTarget(size_t index);  // full paths, in the order recorded

// The backup made for a recorded target, or null when it did not exist.
const WCHAR* GetRollbackBackup(size_t index);

// Deletes every recorded target that is still there (read-only ones too;
// not one recorded unseen that was never created),
// retrying one that is briefly held as the removal does.
void DeleteRollbackTargets();
// Moves every backup back to its target's name, replacing whatever is
// there, with the same retries, and removes backup folders left empty.
// Backups that cannot be restored stay where they are, and are counted:
// the number of them is returned.
size_t RestoreRollbackBackups();
// The roll-back is over: forgets every record and marks the run done, so
// that a second roll-back, or a quit after it, touches nothing (the
// restored originals now lie at recorded names).
void FinishRollback();
// DeleteRollbackTargets, RestoreRollbackBackups, then FinishRollback.
void RollBackInstalledFiles();
// Deletes every backup; backups that cannot be deleted stay on disc.
void DeleteRollbackBackups();
// The file pass completed: deletes the backups, forgets every record and
// marks this run committed, so that a quit arriving afterwards undoes
// nothing.
void CommitRollback();
// After CommitRollback or FinishRollback: nothing is left to roll back.
bool IsRollbackCommitted();
// Forgets everything recorded and the commit (files are not touched). For
// tests.
void ClearRollbackList();

// What this run wrote, so that a quit during the copy can undo it.
//
// Every target is recorded before its first write. A target that already
// existed is first moved aside to a backup beside it (same folder, so the
// same volume: a rename, never a copy). Rolling back deletes what this run
// wrote and then puts every backup back; after a completed file pass the
// backups are deleted. A fatal error does neither, so the backups stay and
// nothing the user had is lost.
//
// Written by the install thread; read and rolled back on the user-interface
// thread only after that thread has ended.
#pragma once

#include <windows.h>

#include <cstddef>

// Records path (once; compared without regard to case). On its first record
// an existing file of that name is moved to a backup. False when that
// backup could not be made (the file is then untouched and not recorded),
// or when there is no memory.
bool AddRollbackTarget(const WCHAR* path);
bool IsRollbackTarget(const WCHAR* path);
size_t GetRollbackTargetCount();
const WCHAR* GetRollbackTarget(size_t index);  // in the order recorded

// The backup made for a recorded target, or null when it did not exist.
const WCHAR* GetRollbackBackup(size_t index);

// Deletes every recorded target that is still there (read-only ones too).
void DeleteRollbackTargets();
// Moves every backup back to its target's name, replacing whatever is
// there. Backups that cannot be restored stay where they are.
void RestoreRollbackBackups();
// DeleteRollbackTargets, then RestoreRollbackBackups.
void RollBackInstalledFiles();
// The file pass completed: the backups are no longer needed.
void DeleteRollbackBackups();
// Forgets everything recorded (files are not touched). For tests.
void ClearRollbackList();

// File operations that no link can redirect: the elevated setup works in a
// game folder that an unprivileged user may be able to write to, where a
// junction or symbolic link swapped in between a check and a use by path
// would send a move or a delete anywhere. Folders are opened once and
// refused when they are reparse points; files are then opened by name
// relative to the held folder, never following a reparse point, and moved
// or deleted through their handles. A swap of a name after that changes
// nothing: the handles hold the objects, not their names.
#pragma once

#include <windows.h>

// True when path or a folder above it (the drive's root left aside) is a
// reparse point: a junction, a symbolic link or a mount point. A part that
// does not exist yet ends the walk there.
bool IsReparsePointOnTheWay(const WCHAR* path);

// Opens an existing folder by its full path, not following a reparse
// point. Others may still delete or rename it (the removal deletes folders
// that became empty). INVALID_HANDLE_VALUE when it cannot be opened, or
// when it is a reparse point or no folder (last error
// ERROR_REPARSE_TAG_MISMATCH then).
HANDLE OpenFolderNoFollow(const WCHAR* path);

// Creates a new folder named name inside the held folder, failing with
// ERROR_ALREADY_EXISTS when anything of that name is there, and returns it
// held without delete sharing: nobody can rename or delete it while held.
HANDLE CreateFolderIn(HANDLE folder, const WCHAR* name);
// Opens the folder name inside the held folder for DeleteByHandle, not
// following a reparse point (refused as OpenFolderNoFollow does).
HANDLE OpenFolderIn(HANDLE folder, const WCHAR* name);

// Opens the folder name inside the held folder, making it when it is not
// there (*made tells), never following a reparse point (refused as
// OpenFolderNoFollow does); held with delete sharing, for making the next
// level inside it. A link cannot be slipped in between the making and the
// use: both go through the parent's handle.
HANDLE OpenOrCreateFolderIn(HANDLE folder, const WCHAR* name, bool* made);

// Creates a new file name inside the held folder for writing, failing with
// ERROR_ALREADY_EXISTS when anything (a file, a folder, a link) lies at that
// name: nothing that is there is ever written through.
HANDLE CreateFileIn(HANDLE folder, const WCHAR* name);

// Opens the existing file name inside the held folder for reading, not
// following a reparse point (refused as OpenFolderNoFollow does).
HANDLE OpenFileToReadIn(HANDLE folder, const WCHAR* name);

// Opens the file name inside the held folder for a move or a delete,
// without following a reparse point. INVALID_HANDLE_VALUE with the last
// error set when there is none (ERROR_FILE_NOT_FOUND), when it is a folder
// (ERROR_DIRECTORY), or a reparse point (ERROR_REPARSE_TAG_MISMATCH): a
// link at a file's name is left alone, since not every file system moves
// or deletes the link rather than its target (Wine does the latter).
// folderPath, when given, is the held folder's path, for the same check by
// name, which is where Wine shows its links.
HANDLE OpenFileIn(HANDLE folder, const WCHAR* name, const WCHAR* folderPath = nullptr);

// Volume and file index of an open file or folder: the same on each open
// of the same object.
struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileIdentity& o) const {
        return volume == o.volume && high == o.high && low == o.low;
    }
};
bool GetFileIdentity(HANDLE file, FileIdentity* id);

// True when path opens, not following a reparse point, to a folder with
// the file index of id that is no reparse point. Cheaper than opening it
// and asking GetFileIdentity, which reads the volume (under Wine that costs
// as much as hundreds of attribute reads): the volume is not compared, so
// a caller that needs it excludes links on the way (IsReparsePointOnTheWay).
bool IsFolderAt(const WCHAR* path, const FileIdentity& id);

// Renames the open file to name inside the held folder (replacing what is
// there when replace is set). False with ERROR_ALREADY_EXISTS when the name
// is taken and replace is not set.
bool MoveByHandle(HANDLE file, HANDLE folder, const WCHAR* name, bool replace);

// True when the held folder holds nothing (read through its handle).
bool IsFolderEmpty(HANDLE folder);

// Clears a read-only attribute of the open file.
bool ClearReadOnly(HANDLE file);

// Sets the last-write time (null: unchanged) and the attributes (0:
// unchanged) of the open file.
bool SetTimeAndAttributes(HANDLE file, const FILETIME* lastWrite, DWORD attributes);

// Deletes the open file or empty folder once its handle is closed, clearing
// a read-only attribute first.
bool DeleteByHandle(HANDLE file);

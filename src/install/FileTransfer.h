// Installing the entries of a Files section: files copied from the FILESYS
// payload or from disc, and RAR archives extracted, possibly over several
// discs. Runs on the install thread; a failure is recorded with its message
// and returned like a cancel, so that the thread rolls back (with every file
// of the transfer closed) before the box.
#pragma once

#include <windows.h>

#include <cstdint>

class FILESYSTEM;
namespace vorn {
class XMLTreeNode;
}

// Receives the overall fraction done (0..1, more when the plan was short).
// False when the user cancelled: the transfer then stops and returns up to
// the thread procedure, its holders closing and freeing what it held.
typedef bool (*InstallProgressCallback)(double fraction);
// The position alone, at points where the transfer must not stop (inside
// the unRAR library's data callback, say).
typedef void (*InstallPositionReport)(double fraction);
// Asked once at each point of a copy or an extraction where the user's
// cancel is taken up, so that the transfer first lets go of what the
// library holds (its output file and volume) before it stops. Null: never
// cancelled.
typedef bool (*TransferCancelQuery)();
// The unRAR library's callback signature.
typedef int(CALLBACK* ArchiveCallbackFn)(UINT message, LPARAM userData, LPARAM p1, LPARAM p2);

constexpr int kTransferNameChars = 260;   // sources, folders, file names
constexpr int kTransferPathChars = 1024;  // full target paths
constexpr uint32_t kCopyChunkBytes = 1u << 20;
constexpr int kMissingVolumeChars = 260;
// A volume that stays missing while every request expects the disc already
// taken as inserted (one disc) is asked for this many times, then given up.
constexpr int kMaxSameDiskVolumeRetries = 3;

extern int32_t g_CurrentDisk;  // starts at 1
extern uint64_t g_BytesTotal;
extern uint64_t g_BytesDone;
extern uint64_t g_CurrentFileSize;
extern InstallProgressCallback g_ProgressCallback;
// Only shows the position and never stops the transfer. The transfer
// reports through it where it must not stop: at each data block inside the
// unRAR library, and wherever it has already asked about the cancel and
// found none (a later cancel is taken up at the next point). Null: those
// reports are not made.
extern InstallPositionReport g_PositionReport;
extern TransferCancelQuery g_TransferCancelQuery;
// The disc file being read and the file being written while a copy runs,
// else INVALID_HANDLE_VALUE. The copy owns and closes them.
extern HANDLE g_ReadHandle;
extern HANDLE g_WriteHandle;
// Set when the last copy, extraction or Files pass stopped because the
// progress callback said the user cancelled (not for a failure).
extern bool g_TransferStopped;
// Set with g_TransferStopped when the pass stopped on a failure rather than
// a cancel; g_TransferFailure then holds the message for the box. The first
// failure of a run is kept.
constexpr int kTransferFailureChars = 1024;
extern bool g_TransferFailed;
extern WCHAR g_TransferFailure[kTransferFailureChars];
// Records a failure: the text of key (localised) with argument in place of
// its %s. Returns false, for the caller to return.
bool FailTransfer(const wchar_t* key, const WCHAR* argument);
extern int32_t g_ArchiveStartDisk;
extern uint32_t g_EntryUnpackedSize;
extern uint32_t g_EntryBytesDone;
extern WCHAR g_MissingVolume[kMissingVolumeChars];  // never cleared

// Installs every File and Archive of one Files element from fs (FILESYS)
// or disc. True when every entry is in place; false when the user
// cancelled or an entry failed (g_TransferStopped, and g_TransferFailed for
// a failure).
bool InstallFiles(const vorn::XMLTreeNode* files, FILESYSTEM* fs, InstallProgressCallback callback);
// Copies source (a packed file of the transfer's file system, else a disc
// file) to target in 1 MiB chunks with progress. The target must be
// recorded (AddRollbackTarget): it is written as a new file through its
// held folder (CreateRollbackTarget). False on any failure, and when
// stopped by a cancel (g_TransferStopped then tells which).
bool CopyOneFile(const WCHAR* source, const WCHAR* target);
// Set by the last CopyOneFile when its target could not be opened for
// writing (held by another program, access denied, a link on the way), or
// when its folder was swapped while it was written.
extern bool g_CopyTargetUnopened;
// Records the failure to write the target at path (FailTransfer): the box
// says that its folder is a link when it, or a folder above it, is one or
// was swapped for something else since it was held; otherwise that the
// file cannot be written.
bool FailTargetWrite(const WCHAR* path);
// Extracts a RAR archive (its first volume) under folder, which ends with a
// backslash. False when the library fails or a cancel stopped it
// (g_TransferStopped); refused entry names, link entries and targets that
// cannot be written are failures (FailTransfer).
bool ExtractArchive(const WCHAR* archive, const WCHAR* folder, ArchiveCallbackFn callback);
int CALLBACK ArchiveCallback(UINT message, LPARAM userData, LPARAM p1, LPARAM p2);

// The notice ExtractArchive itself gives the callback when an entry begins
// (p1: the library's extended header record). The library's own messages 3 and 4 are
// the UTF-16 forms of the volume and password requests, so this one lies
// outside their range.
constexpr UINT kArchiveEntryBegins = 0x103;

bool SelectDisk(int32_t number);
bool SelectNextDisk();
// Sends the overall fraction for the given fraction of the current file to
// the progress callback. False when the user cancelled: the caller stops
// and returns.
bool ReportFileProgress(double fileFraction);
// The same fraction to g_PositionReport: never stops anything.
void ReportFilePosition(double fileFraction);

// Whether an archive entry's name stays inside its folder: relative, no
// drive or stream colon, no ".." component.
bool IsSafeArchiveEntryName(const WCHAR* name);

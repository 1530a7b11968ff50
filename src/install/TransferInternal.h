// Shared between the copy and the extraction.
#pragma once

#include <cstdint>

class FILESYSTEM;

// The file system InstallFiles was given; CopyOneFile falls back to
// g_FileSysFs when it is null.
extern FILESYSTEM* g_TransferFs;

// Set when a write of the transfer failed for want of room (a copy's
// WriteFile, or the library's write of an entry); the fatal data error then
// puts the backups back first.
extern bool g_TransferDiscFull;

// Install/NumDisks as a number, at least 1.
int32_t GetNumDisks();

// Whether the user cancelled, by the cancel query; false without one. The
// transfer asks it once at each point where a cancel is taken up: when
// set, it lets the library close what it holds and then calls
// ReportFileProgress, whose answer stops the transfer; when not, it
// reports only through ReportFilePosition.
bool IsTransferCancelled();

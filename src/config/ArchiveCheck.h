// Whether an archive as a whole checks out: its header, its directory (the
// walk of entryCount records must end exactly at totalSize) and, when the
// packer recorded them, the CRCs of its directory and of each entry's
// stream. In two parts, the structure (no stream byte read) and the
// streams, so that the setup can read a large archive's streams after its
// first page. Win32-free, so that the packer's own reader uses it too.
#pragma once

#include <cstdint>

enum class ArchiveVerdict {
    kSound,
    kBadHeader,     // no magic, or a total size outside the bytes given
    kBadDirectory,  // an entry record or stream that does not fit, or a walk that ends elsewhere
    kBadRecord,     // bytes after the data that are no sound check record
    kBadDirectoryCrc,
    kBadEntryCrc,  // an entry's stream does not match its recorded CRC
};

struct ArchiveCheck {
    ArchiveVerdict verdict = ArchiveVerdict::kSound;
    bool recorded = false;     // a check record was found (and checked)
    char entryName[256] = {};  // the entry at fault for kBadDirectory / kBadEntryCrc, when
                               // its record could be read; else empty
    bool stopped = false;      // the stream check was stopped before its end: no verdict
};

// Checks the size bytes at archive: the header, the walk of the records
// and, when a check record is present, the record itself and the
// directory's CRC. Reads no stream byte.
ArchiveCheck CheckArchiveStructure(const void* archive, uint32_t size);

// Asked between slices of the stream check; false stops it.
using ArchiveGoOn = bool (*)(void* context);
constexpr uint32_t kArchiveCheckSlice = 4u << 20;  // bytes read between two askings

// Compares each entry's stream with the CRC its check record holds, for an
// archive whose structure checked out (CheckArchiveStructure, same bytes);
// sound when it has no record. goOn, when given, may stop it (the result is
// then marked stopped).
ArchiveCheck CheckArchiveStreams(const void* archive, uint32_t size, ArchiveGoOn goOn = nullptr,
                                 void* context = nullptr);

// Both parts: reads every stream byte when a record is present; without
// one, only the header and the records.
ArchiveCheck CheckArchive(const void* archive, uint32_t size);

// A short English phrase for the verdict ("its directory is damaged").
const char* DescribeArchiveVerdict(ArchiveVerdict verdict);

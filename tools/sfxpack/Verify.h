// The packer's own reader: whether an archive reads back whole, as the
// setup will read it, with the first fault found.
#pragma once

#include <cstdint>
#include <string>

enum class VerifyVerdict {
    kSound,
    kBadHeader,
    kBadDirectory,
    kBadRecord,         // the check record after the data is damaged
    kBadDirectoryCrc,   // the directory does not match the record
    kBadEntryCrc,       // an entry's stream does not match the record
    kBadStream,         // an entry does not inflate to its stored size, its checksum right
};

struct VerifyResult {
    VerifyVerdict verdict = VerifyVerdict::kSound;
    bool recorded = false;  // the archive carries a check record
    std::string entry;      // the entry at fault, when one is
    std::string message;    // one line, for people
};

// Checks the size bytes at archive: the header, the directory, the check
// record when there is one, and every entry inflated in full.
VerifyResult VerifyArchive(const void* archive, uint64_t size);

// The short word the command prints for a verdict ("sound", "bad-header"...).
const char* VerdictWord(VerifyVerdict verdict);

/*
 * Judges an archive held in memory in two stages: the structural check that CheckArchive makes,
 * its result mapped to this tool's own verdicts, and then a full inflate of every entry's stream.
 * The second stage runs only after the first has found the archive sound, because it walks the
 * records by their stored sizes with no bounds tests of its own. The first fault ends the work and
 * decides the verdict and the message.
 */
#include "Verify.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "config/ArchiveCheck.h"
#include "config/SfxiFormat.h"

namespace {

// kBadStream has no source here; VerifyArchive sets it itself. A value outside the listed ones
// falls to kBadHeader, so that it cannot pass as sound.
VerifyVerdict FromCheck(ArchiveVerdict verdict) {
    switch (verdict) {
        case ArchiveVerdict::kSound:
            return VerifyVerdict::kSound;
        case ArchiveVerdict::kBadHeader:
            return VerifyVerdict::kBadHeader;
        case ArchiveVerdict::kBadDirectory:
            return VerifyVerdict::kBadDirectory;
        case ArchiveVerdict::kBadRecord:
            return VerifyVerdict::kBadRecord;
        case ArchiveVerdict::kBadDirectoryCrc:
            return VerifyVerdict::kBadDirectoryCrc;
        case ArchiveVerdict::kBadEntryCrc:
            return VerifyVerdict::kBadEntryCrc;
    }
    return VerifyVerdict::kBadHeader;
}

// Inflates one stream in full: exactly size bytes, then its end, its
// Adler-32 verified, with no byte of the stream left over.
bool InflatesWhole(const uint8_t* stream, uint32_t streamSize, uint32_t size) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = streamSize;
    std::vector<uint8_t> chunk(1u << 16);
    uint64_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        // A stream whose output fills the chunk exactly can still return Z_OK, so the loop goes on
        // with an emptied chunk until the end is reached, even when produced already equals size.
        result = inflate(&z, Z_NO_FLUSH);
        produced += chunk.size() - z.avail_out;
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream stops short
        // Stops a stream that yields more than its stored size after at most one 64 KiB chunk too
        // many, instead of inflating it to its end.
        if (produced > size) break;
    }
    const bool whole = result == Z_STREAM_END && produced == size && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

}  // namespace

VerifyResult VerifyArchive(const void* archive, uint64_t size) {
    VerifyResult result;
    if (size > UINT32_MAX) {
        result.verdict = VerifyVerdict::kBadHeader;
        result.message = "larger than an archive can be";
        return result;
    }
    const ArchiveCheck check = CheckArchive(archive, static_cast<uint32_t>(size));
    result.recorded = check.recorded;
    result.verdict = FromCheck(check.verdict);
    result.entry = check.entryName;
    if (result.verdict != VerifyVerdict::kSound) {
        result.message = DescribeArchiveVerdict(check.verdict);
        if (!result.entry.empty()) result.message += " (" + result.entry + ")";
        return result;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(archive);
    SfxiHeader header;
    memcpy(&header, bytes, sizeof header);
    uint32_t position = kSfxiFirstEntry;
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        SfxiEntry entry;
        memcpy(&entry, bytes + position, sizeof entry);
        if (!InflatesWhole(bytes + position + sizeof entry, entry.compressedSize,
                           entry.uncompressedSize)) {
            result.verdict = VerifyVerdict::kBadStream;
            result.entry = entry.name;
            result.message = "an entry does not read back to its stored size (" + result.entry + ")";
            return result;
        }
        // Records and streams alternate without gaps, so the next record starts right behind this
        // entry's compressed bytes.
        position += static_cast<uint32_t>(sizeof entry) + entry.compressedSize;
    }
    result.message = result.recorded ? "sound, check record verified" : "sound, no check record";
    return result;
}

const char* VerdictWord(VerifyVerdict verdict) {
    switch (verdict) {
        case VerifyVerdict::kSound:
            return "sound";
        case VerifyVerdict::kBadHeader:
            return "bad-header";
        case VerifyVerdict::kBadDirectory:
            return "bad-directory";
        case VerifyVerdict::kBadRecord:
            return "bad-record";
        case VerifyVerdict::kBadDirectoryCrc:
            return "bad-directory-crc";
        case VerifyVerdict::kBadEntryCrc:
            return "bad-entry-crc";
        case VerifyVerdict::kBadStream:
            return "bad-stream";
    }
    return "damaged";
}

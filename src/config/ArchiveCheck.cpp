#include "config/ArchiveCheck.h"

#include <zlib.h>

#include <cstring>

#include "config/SfxiFormat.h"

namespace {

uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

// zlib's crc32 takes at most a uInt at a time.
uint32_t Crc(uint32_t crc, const uint8_t* bytes, uint32_t size) {
    return static_cast<uint32_t>(crc32(crc, bytes, size));
}

ArchiveCheck Verdict(ArchiveVerdict verdict, const char* name = nullptr) {
    ArchiveCheck check;
    check.verdict = verdict;
    if (name) {
        size_t length = strnlen(name, kSfxiNameMax);
        memcpy(check.entryName, name, length);
        check.entryName[length] = 0;
    }
    return check;
}

}  // namespace

ArchiveCheck CheckArchiveStructure(const void* archive, uint32_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(archive);
    if (size < sizeof(SfxiHeader)) return Verdict(ArchiveVerdict::kBadHeader);
    SfxiHeader header;
    memcpy(&header, bytes, sizeof header);
    if (header.magic != kSfxiMagic || header.totalSize < sizeof(SfxiHeader) ||
        header.totalSize > size)
        return Verdict(ArchiveVerdict::kBadHeader);
    const uint32_t end = header.totalSize;

    // The walk the readers make, held to ending exactly at the total size;
    // it also sums the header and the entry records for the check record's
    // directory CRC, so that the records are read once.
    uint32_t directory = Crc(0, bytes, sizeof(SfxiHeader));
    uint32_t position = kSfxiFirstEntry;
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        if (end - position < sizeof(SfxiEntry)) return Verdict(ArchiveVerdict::kBadDirectory);
        const SfxiEntry* entry = reinterpret_cast<const SfxiEntry*>(bytes + position);
        const uint32_t room = end - position - static_cast<uint32_t>(sizeof(SfxiEntry));
        // A name must end inside its field and not be empty; a zlib stream
        // is never empty.
        if (memchr(entry->name, 0, kSfxiNameSize) == nullptr || entry->name[0] == 0 ||
            entry->compressedSize == 0 || entry->compressedSize > room)
            return Verdict(ArchiveVerdict::kBadDirectory,
                           memchr(entry->name, 0, kSfxiNameSize) ? entry->name : nullptr);
        directory = Crc(directory, bytes + position, sizeof(SfxiEntry));
        position += static_cast<uint32_t>(sizeof(SfxiEntry)) + entry->compressedSize;
    }
    if (position != end) return Verdict(ArchiveVerdict::kBadDirectory);

    // Nothing after the data: an archive of a packer that recorded nothing.
    ArchiveCheck sound;
    if (size == end) return sound;
    const uint64_t recordSize = SfxiCheckRecordSize(header.entryCount);
    if (size - end != recordSize) return Verdict(ArchiveVerdict::kBadRecord);
    const uint8_t* record = bytes + end;
    SfxiCheckHead head;
    memcpy(&head, record, sizeof head);
    if (head.magic != kSfxiCheckMagic || head.recordSize != recordSize ||
        head.entryCount != header.entryCount ||
        Crc(0, record, uint32_t(recordSize - 4)) != ReadU32(record + recordSize - 4))
        return Verdict(ArchiveVerdict::kBadRecord);
    sound.recorded = true;

    if (directory != head.directoryCrc) return Verdict(ArchiveVerdict::kBadDirectoryCrc);
    return sound;
}

ArchiveCheck CheckArchiveStreams(const void* archive, uint32_t size, ArchiveGoOn goOn,
                                 void* context) {
    const uint8_t* bytes = static_cast<const uint8_t*>(archive);
    SfxiHeader header;
    memcpy(&header, bytes, sizeof header);
    ArchiveCheck sound;
    if (size == header.totalSize) return sound;  // nothing recorded
    sound.recorded = true;
    const uint8_t* crcs = bytes + header.totalSize + sizeof(SfxiCheckHead);
    uint32_t position = kSfxiFirstEntry;
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        const SfxiEntry* entry = reinterpret_cast<const SfxiEntry*>(bytes + position);
        const uint8_t* stream = bytes + position + sizeof(SfxiEntry);
        // In slices, so that a stop asked for mid-entry is heard soon.
        uint32_t crc = 0;
        for (uint32_t done = 0; done < entry->compressedSize;) {
            if (goOn && !goOn(context)) {
                ArchiveCheck stopped;
                stopped.stopped = true;
                return stopped;
            }
            const uint32_t left = entry->compressedSize - done;
            const uint32_t slice = left < kArchiveCheckSlice ? left : kArchiveCheckSlice;
            crc = Crc(crc, stream + done, slice);
            done += slice;
        }
        if (crc != ReadU32(crcs + 4 * i))
            return Verdict(ArchiveVerdict::kBadEntryCrc, entry->name);
        position += static_cast<uint32_t>(sizeof(SfxiEntry)) + entry->compressedSize;
    }
    return sound;
}

ArchiveCheck CheckArchive(const void* archive, uint32_t size) {
    const ArchiveCheck structure = CheckArchiveStructure(archive, size);
    if (structure.verdict != ArchiveVerdict::kSound || !structure.recorded) return structure;
    return CheckArchiveStreams(archive, size);
}

const char* DescribeArchiveVerdict(ArchiveVerdict verdict) {
    switch (verdict) {
        case ArchiveVerdict::kSound:
            return "it checks out";
        case ArchiveVerdict::kBadHeader:
            return "its header is damaged";
        case ArchiveVerdict::kBadDirectory:
            return "its directory is damaged";
        case ArchiveVerdict::kBadRecord:
            return "its check record is damaged";
        case ArchiveVerdict::kBadDirectoryCrc:
            return "its directory does not match its check record";
        case ArchiveVerdict::kBadEntryCrc:
            return "an entry's data does not match its check record";
    }
    return "it is damaged";
}

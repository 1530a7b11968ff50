// On-disk layout of a resource archive: a header, then entries packed back to
// back, each a fixed 264-byte record followed by one zlib stream. All
// integers are little-endian u32; nothing is aligned or padded.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the archive structs are read in place and assume a little-endian host"
#endif

constexpr uint32_t kSfxiMagic = 0x49584653;  // "SFXI" read as a little-endian u32
constexpr size_t kSfxiNameSize = 256;        // name field, NUL included
constexpr size_t kSfxiNameMax = kSfxiNameSize - 1;

#pragma pack(push, 1)
struct SfxiHeader {
    uint32_t magic;
    uint32_t totalSize;  // whole archive, this header included
    uint32_t entryCount;
};

struct SfxiEntry {
    char name[kSfxiNameSize];  // ANSI code page, NUL-terminated, zero-filled after
    uint32_t uncompressedSize;
    uint32_t compressedSize;  // bytes of zlib stream right after this record
};
#pragma pack(pop)

static_assert(sizeof(SfxiHeader) == 12, "archive header is 12 bytes");
static_assert(offsetof(SfxiHeader, magic) == 0, "magic at 0");
static_assert(offsetof(SfxiHeader, totalSize) == 4, "total size at 4");
static_assert(offsetof(SfxiHeader, entryCount) == 8, "entry count at 8");
static_assert(alignof(SfxiHeader) == 1 && alignof(SfxiEntry) == 1,
              "entries sit at any byte offset");
static_assert(sizeof(SfxiEntry) == 264, "entry record is 264 bytes");
static_assert(offsetof(SfxiEntry, name) == 0, "name at 0");
static_assert(offsetof(SfxiEntry, uncompressedSize) == 256, "uncompressed size at 256");
static_assert(offsetof(SfxiEntry, compressedSize) == 260, "compressed size at 260");

constexpr uint32_t kSfxiFirstEntry = sizeof(SfxiHeader);

// The check record a packer may put right after the archive's data (past
// totalSize, so readers that stop there never see it): a CRC-32 of the
// header and every entry record, and one of each entry's stream. Laid out
// as this head, then entryCount u32 stream CRCs, then a u32 CRC-32 of all
// the record's bytes before it.
constexpr uint32_t kSfxiCheckMagic = 0x43584653;  // "SFXC" read as a little-endian u32

#pragma pack(push, 1)
struct SfxiCheckHead {
    uint32_t magic;
    uint32_t recordSize;  // the whole record, its own CRC included
    uint32_t entryCount;  // as in the archive's header
    uint32_t directoryCrc;
};
#pragma pack(pop)

static_assert(sizeof(SfxiCheckHead) == 16, "check record head is 16 bytes");

// Bytes of the record for an archive of count entries.
constexpr uint64_t SfxiCheckRecordSize(uint32_t count) {
    return sizeof(SfxiCheckHead) + 4ull * count + 4;
}

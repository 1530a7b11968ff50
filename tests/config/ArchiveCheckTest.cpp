// The archive check in its two parts: the structure (header, records, the
// check record and the directory's CRC), which reads no stream byte, and
// the streams. Damage in a stream's bytes is seen by the stream part only;
// damage in the directory is seen by the structure part already.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/ArchiveCheck.h"
#include "config/SfxiFormat.h"

namespace {

// Overwrites four bytes in place, in the machine's own byte order. It never grows the string, so
// at + 4 must lie within it. The memcpy lets at be any offset, aligned or not.
void PutU32(std::string* out, size_t at, uint32_t value) {
    memcpy(&(*out)[at], &value, 4);
}

uint32_t Crc(const char* bytes, size_t size) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes), uInt(size)));
}

// The offsets are taken from the undamaged archive. They stay right for a damaged copy because the
// cases below change bytes in place and never insert or remove any.
struct Packed {
    std::string bytes;
    std::vector<size_t> streams;  // where each entry's stream starts
};

// An archive of the files as the packer writes it, with its check record.
Packed Pack(const std::vector<std::pair<std::string, std::string>>& files) {
    Packed packed;
    std::string& a = packed.bytes;
    // Room for the header, which is filled in once the total size is known.
    a.assign(sizeof(SfxiHeader), '\0');
    std::vector<uint32_t> crcs;
    for (const auto& file : files) {
        // compress takes the buffer's capacity in size and leaves the stream's real length there,
        // hence the resize after it.
        uLongf size = compressBound(uLong(file.second.size()));
        std::string stream(size, '\0');
        compress(reinterpret_cast<Bytef*>(&stream[0]), &size,
                 reinterpret_cast<const Bytef*>(file.second.data()), uLong(file.second.size()));
        stream.resize(size);
        // Zeroed first, because the directory CRC covers the whole entry, including the name
        // field's bytes behind the NUL.
        SfxiEntry entry = {};
        memcpy(entry.name, file.first.c_str(), file.first.size() + 1);
        entry.uncompressedSize = uint32_t(file.second.size());
        entry.compressedSize = uint32_t(stream.size());
        a.append(reinterpret_cast<const char*>(&entry), sizeof entry);
        packed.streams.push_back(a.size());
        a += stream;
        // The CRC is taken over the compressed bytes as they are stored, not over the file's
        // contents.
        crcs.push_back(Crc(stream.data(), stream.size()));
    }
    // Taken before the check record is appended, so totalSize ends at the last stream and is also
    // the offset where the record starts.
    SfxiHeader header = {kSfxiMagic, uint32_t(a.size()), uint32_t(files.size())};
    memcpy(&a[0], &header, sizeof header);
    // Reads the header back out of the archive, so it has to come after the header is copied in.
    uint32_t directory = Crc(a.data(), sizeof header);
    size_t position = kSfxiFirstEntry;
    for (size_t i = 0; i < files.size(); ++i) {
        // Carries the running CRC on from the header through the entries and steps over the
        // streams between them. A changed stream byte therefore leaves this value as it was.
        directory = uint32_t(crc32(directory, reinterpret_cast<const Bytef*>(&a[position]),
                                   sizeof(SfxiEntry)));
        SfxiEntry entry;
        memcpy(&entry, &a[position], sizeof entry);
        position += sizeof entry + entry.compressedSize;
    }
    const size_t record = a.size();
    // The record is this head, one CRC per stream in entry order, and last a CRC over all of the
    // record before it.
    SfxiCheckHead head = {kSfxiCheckMagic, uint32_t(SfxiCheckRecordSize(uint32_t(files.size()))),
                          uint32_t(files.size()), directory};
    a.append(reinterpret_cast<const char*>(&head), sizeof head);
    for (uint32_t crc : crcs) a.append(reinterpret_cast<const char*>(&crc), 4);
    const uint32_t own = Crc(&a[record], a.size() - record);
    a.append(reinterpret_cast<const char*>(&own), 4);
    return packed;
}

// Big enough for more than one slice of the stream part.
std::string Noise(size_t size, uint32_t seed) {
    // The generator's low bits repeat after short periods, so the byte is taken from bits 16 to
    // 23. Noise hardly compresses, which keeps the stream of big.bin longer than one slice; the
    // case that damages its second slice depends on that. The same seed gives the same bytes.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 16);
    }
    return bytes;
}

// Built once and shared by both tests, so a test that damages bytes works on a copy.
const Packed& Sample() {
    static const Packed packed = Pack({{"readme.txt", std::string(3000, 'r')},
                                       {"big.bin", Noise(kArchiveCheckSlice + 4096, 7)},
                                       {"last.dat", "the last entry"}});
    return packed;
}

}  // namespace

TEST(ArchiveCheck, StreamDamageIsSeenOnlyByTheStreamPartAndDirectoryDamageByTheStructure) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below can't capture. They reach the offsets
        // through Sample().
        void (*damage)(std::string* bytes);
        ArchiveVerdict structure;  // CheckArchiveStructure
        ArchiveVerdict whole;      // CheckArchive, and the stream part where it runs
        const char* entry;
    };
    // The offsets follow from the layout. An entry takes 264 bytes before its stream, so
    // streams[1] - 264 is the 'b' of "big.bin". Offset 8 is the header's entry count, raised from
    // 3 to 4. The record's own CRC is the last four bytes, so size() - 8 falls in the CRC of the
    // last stream.
    const Case cases[] = {
        {"sound", [](std::string*) {}, ArchiveVerdict::kSound, ArchiveVerdict::kSound, ""},
        {"a byte of the first stream",
         [](std::string* b) { (*b)[Sample().streams[0] + 5] ^= 0x20; }, ArchiveVerdict::kSound,
         ArchiveVerdict::kBadEntryCrc, "readme.txt"},
        {"a byte in the second slice of a stream",
         [](std::string* b) { (*b)[Sample().streams[1] + kArchiveCheckSlice + 100] ^= 1; },
         ArchiveVerdict::kSound, ArchiveVerdict::kBadEntryCrc, "big.bin"},
        {"the last stream's last byte", [](std::string* b) {
             SfxiHeader h;
             memcpy(&h, b->data(), sizeof h);
             (*b)[h.totalSize - 1] ^= 0x80;
         },
         ArchiveVerdict::kSound, ArchiveVerdict::kBadEntryCrc, "last.dat"},
        {"an entry's stored size", [](std::string* b) {
             PutU32(b, Sample().streams[2] - 8, 1);
         },
         ArchiveVerdict::kBadDirectoryCrc, ArchiveVerdict::kBadDirectoryCrc, ""},
        {"an entry's name", [](std::string* b) { (*b)[Sample().streams[1] - 264] = 'B'; },
         ArchiveVerdict::kBadDirectoryCrc, ArchiveVerdict::kBadDirectoryCrc, ""},
        {"an entry count one too many", [](std::string* b) { PutU32(b, 8, 4); },
         ArchiveVerdict::kBadDirectory, ArchiveVerdict::kBadDirectory, ""},
        {"a stream CRC in the record", [](std::string* b) { (*b)[b->size() - 8] ^= 1; },
         ArchiveVerdict::kBadRecord, ArchiveVerdict::kBadRecord, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = Sample().bytes;
        c.damage(&bytes);
        const ArchiveCheck structure = CheckArchiveStructure(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(structure.verdict, c.structure);
        const ArchiveCheck whole = CheckArchive(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(whole.verdict, c.whole);
        EXPECT_STREQ(whole.entryName, c.entry);
        // The stream part runs here only after the structure was found sound, and must then name
        // the same verdict and entry as the whole check.
        if (structure.verdict == ArchiveVerdict::kSound) {
            EXPECT_TRUE(structure.recorded);
            const ArchiveCheck streams = CheckArchiveStreams(bytes.data(), uint32_t(bytes.size()));
            EXPECT_EQ(streams.verdict, c.whole);
            EXPECT_STREQ(streams.entryName, c.entry);
            EXPECT_FALSE(streams.stopped);
        }
    }
}

// Without a record there is nothing for the stream part to compare; a stop
// asked for between slices ends it without a verdict.
TEST(ArchiveCheck, TheStreamPartWithoutARecordAndWhenStopped) {
    const Packed& packed = Sample();
    SfxiHeader header;
    memcpy(&header, packed.bytes.data(), sizeof header);
    // Cutting at totalSize drops exactly the check record; header, entries and streams remain.
    std::string bare = packed.bytes.substr(0, header.totalSize);
    bare[packed.streams[0] + 5] ^= 0x20;  // unseen: nothing recorded
    const ArchiveCheck structure = CheckArchiveStructure(bare.data(), uint32_t(bare.size()));
    EXPECT_EQ(structure.verdict, ArchiveVerdict::kSound);
    EXPECT_FALSE(structure.recorded);
    EXPECT_EQ(CheckArchiveStreams(bare.data(), uint32_t(bare.size())).verdict,
              ArchiveVerdict::kSound);

    // Stopped in the big entry's second slice: asked once per slice until then.
    int asked = 0;
    // True means go on. The counter goes 1, 2, 3 and the third call returns false: one call for
    // readme.txt, one for the first slice of big.bin, one for its second.
    auto stopAtThird = [](void* context) { return ++*static_cast<int*>(context) < 3; };
    const ArchiveCheck stopped = CheckArchiveStreams(
        packed.bytes.data(), uint32_t(packed.bytes.size()), stopAtThird, &asked);
    EXPECT_TRUE(stopped.stopped);
    // Also shows that the callback isn't asked again once it has returned false.
    EXPECT_EQ(asked, 3);
    // A stopped check still carries kSound, so a caller has to look at stopped before it trusts
    // the verdict.
    EXPECT_EQ(stopped.verdict, ArchiveVerdict::kSound);
    EXPECT_EQ(stopped.entryName[0], 0);
}

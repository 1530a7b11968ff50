// Entries larger than the piece size: compressed in pieces on several
// threads, still one zlib stream that the archive reader and plain zlib read
// back, and the same bytes for any thread count.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Packer.h"
#include "config/ArchiveCheck.h"
#include "config/MemFileSystem.h"

#ifdef _WIN32
#include <process.h>
// The Windows C runtime has the function under this name; SetUp can then call getpid on both
// platforms.
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Small enough that entries of under 200 KB already span several pieces.
constexpr uint32_t kPiece = 64 << 10;

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed when the statement ends, so the file has its full size before
// CollectPackItems lists it.
void WriteAll(const fs::path& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Repetitive text with noise mixed in: long back references, which a piece
// cut off from its history must not carry across, and stored blocks.
std::vector<uint8_t> MakeData(size_t size, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, and the code takes remainders
    // instead of using a distribution, whose results may differ between libraries. The same seed
    // thus gives the same bytes everywhere.
    std::mt19937 rng(seed);
    std::vector<uint8_t> data;
    data.reserve(size);
    static const char* const kWords[] = {"level ", "texture ", "sound_", "mesh;", "\r\n"};
    while (data.size() < size) {
        if (rng() % 5 == 0) {
            // A noise run is 2000 to 21999 bytes long. Both loops also stop at size, so the result
            // has exactly that length even in the middle of a word, and size 0 gives no data.
            for (unsigned n = 2000 + rng() % 20000; n && data.size() < size; --n)
                data.push_back(uint8_t(rng()));
        } else {
            for (const char* w = kWords[rng() % 5]; *w && data.size() < size; ++w)
                data.push_back(uint8_t(*w));
        }
    }
    return data;
}

struct Entry {
    std::string name;
    uint32_t size;
    std::vector<uint8_t> stream;  // the stored zlib stream
};

// The entries of an archive as stored, checked for a consistent layout.
std::vector<Entry> Entries(const std::vector<uint8_t>& archive) {
    std::vector<Entry> entries;
    SfxiHeader header;
    memcpy(&header, archive.data(), sizeof(header));
    // The check record follows the data, and agrees with every piece.
    EXPECT_EQ(archive.size(), header.totalSize + SfxiCheckRecordSize(header.entryCount));
    const ArchiveCheck check = CheckArchive(archive.data(), uint32_t(archive.size()));
    EXPECT_EQ(check.verdict, ArchiveVerdict::kSound) << DescribeArchiveVerdict(check.verdict);
    EXPECT_TRUE(check.recorded);
    // Records and streams follow one another without padding: a record, its compressedSize bytes,
    // then the next record.
    size_t position = sizeof(header);
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        SfxiEntry record;
        // Streams have arbitrary lengths, so a record may start at an unaligned address; it is
        // copied out rather than read in place.
        memcpy(&record, archive.data() + position, sizeof(record));
        position += sizeof(record);
        const uint8_t* stream = archive.data() + position;
        entries.push_back({record.name, record.uncompressedSize,
                           std::vector<uint8_t>(stream, stream + record.compressedSize)});
        position += record.compressedSize;
    }
    // The walk must end exactly where the check record starts.
    EXPECT_EQ(header.totalSize, position);
    return entries;
}

// Inputs go into "in" and archives next to it, so collecting "in" never picks up an archive
// written earlier. SetUp empties the directory, which tests of the same process share by name.
class PieceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sfxpack-piece-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "in");
    }
    void TearDown() override {
        // The overload with an error code does not throw when a file cannot be removed.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::vector<uint8_t> Pack(const std::vector<PackItem>& items, unsigned jobs,
                              uint32_t pieceBytes, const char* name) {
        PackOptions options;
        options.jobs = jobs;
        options.pieceBytes = pieceBytes;
        std::string error;
        // ASSERT_TRUE would not compile here, as it returns without a value; a failed write is
        // recorded and the function goes on.
        EXPECT_TRUE(WriteArchive(items, dir_ / name, options, error)) << error;
        return ReadAll(dir_ / name);
    }

    fs::path dir_;
};

TEST_F(PieceTest, EntriesAroundThePieceSizeReadBackWhole) {
    // With pieces of 65536 bytes, 65537 leaves a last piece of one byte, 196608 fills three
    // exactly and 196625 leaves 17 bytes for a fourth.
    const uint32_t sizes[] = {0, 1, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece, 3 * kPiece + 17};
    std::vector<std::vector<uint8_t>> contents;
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
        // The loop below pairs contents[i] with the archive's entry i, so the files must be packed
        // in the order f0 to f6. An f10 would come before f2 in name order.
        contents.push_back(MakeData(sizes[i], unsigned(i)));
        WriteAll(dir_ / "in" / ("f" + std::to_string(i) + ".bin"), contents.back());
    }
    std::vector<PackItem> items;
    std::string error;
    ASSERT_TRUE(CollectPackItems({dir_ / "in"}, nullptr, items, error)) << error;

    std::vector<uint8_t> one = Pack(items, 1, kPiece, "j1.sfxi");
    std::vector<uint8_t> many = Pack(items, 5, kPiece, "j5.sfxi");
    // A piece size of 0 turns pieces off, which gives the streams to compare with.
    std::vector<uint8_t> single = Pack(items, 3, 0, "single.sfxi");
    // Compared inside EXPECT_TRUE so that a failure does not print whole archives.
    EXPECT_TRUE(one == many) << "the thread count changed the output";

    std::vector<Entry> pieced = Entries(one);
    std::vector<Entry> whole = Entries(single);
    ASSERT_EQ(contents.size(), pieced.size());
    ASSERT_EQ(contents.size(), whole.size());
    FILESYSTEM* reader = CreateMemFileSystem(one.data(), uint32_t(one.size()));
    ASSERT_NE(nullptr, reader);
    for (size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(pieced[i].name);
        const std::vector<uint8_t>& data = contents[i];
        ASSERT_EQ(data.size(), pieced[i].size);
        // Up to the piece size an entry is one piece, as without pieces.
        EXPECT_EQ(data.size() > kPiece, pieced[i].stream != whole[i].stream);

        // Plain zlib: exactly one stream, the checksum included.
        std::vector<uint8_t> inflated(data.size() + 1);
        // The capacity goes in and the inflated length comes out. The buffer has one byte to
        // spare, so a stream that inflates to one byte too many shows as a wrong length, and an
        // empty entry still has a buffer.
        uLongf length = uLongf(inflated.size());
        // Goes in as the bytes available and comes out as the bytes used; the check below fails if
        // something follows the end of the stream.
        uLong consumed = uLong(pieced[i].stream.size());
        ASSERT_EQ(Z_OK, uncompress2(inflated.data(), &length, pieced[i].stream.data(), &consumed));
        EXPECT_EQ(pieced[i].stream.size(), consumed);
        inflated.resize(length);
        EXPECT_TRUE(inflated == data);

        // The archive reader, in reads that cross the piece boundaries.
        FSFILE* file = nullptr;
        // Widens byte by byte, which is right for the ASCII names used here.
        std::u16string name(pieced[i].name.begin(), pieced[i].name.end());
        file = reader->OpenFile(reinterpret_cast<const FSWCHAR*>(name.c_str()));
        ASSERT_NE(nullptr, file);
        std::vector<uint8_t> read;
        // 21852 bytes: the third read covers 43704 to 65556 and so crosses the first boundary at
        // 65536.
        std::vector<uint8_t> buffer(kPiece / 3 + 7);
        while (uint32_t n = file->Read(buffer.data(), uint32_t(buffer.size())))
            read.insert(read.end(), buffer.begin(), buffer.begin() + n);
        file->Close();
        EXPECT_TRUE(read == data);
    }
    reader->Release();
}

TEST_F(PieceTest, AFileThatChangedSizeSinceItWasListedIsRefused) {
    WriteAll(dir_ / "in" / "big.bin", MakeData(3 * kPiece + 5, 9));
    std::vector<PackItem> listed;
    std::string error;
    ASSERT_TRUE(CollectPackItems({dir_ / "in"}, nullptr, listed, error)) << error;
    // The file has 196613 bytes, four pieces. One byte more or less keeps that count; a whole
    // piece less or more makes it three or five. The cast comes before the minus because kPiece is
    // unsigned.
    for (int delta : {-1, +1, -int(kPiece), int(kPiece)}) {
        SCOPED_TRACE(delta);
        // A fresh copy for each delta; otherwise -1 followed by +1 would lead back to the true
        // size.
        std::vector<PackItem> items = listed;
        // Changing the listed size instead of the file leaves the packer with the same mismatch.
        items[0].size += delta;
        PackOptions options;
        options.jobs = 3;
        options.pieceBytes = kPiece;
        EXPECT_FALSE(WriteArchive(items, dir_ / "out.sfxi", options, error));
        EXPECT_NE(std::string::npos, error.find("changed size")) << error;
        // A refused run must leave neither the archive nor its partial file behind.
        EXPECT_FALSE(fs::exists(dir_ / "out.sfxi"));
        EXPECT_FALSE(fs::exists(dir_ / "out.sfxi.partial"));
    }
}

}  // namespace

// Throughput of reading one 256 MiB entry in 1 MiB chunks through the
// archive reader, beside a bare zlib inflate loop over the same stream; the
// same entry read in one call (the one-call inflate where the reader has it);
// and 20,000 entries of 1-16 KiB, each read whole, beside bare zlib.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/MemFileSystem.h"

#ifdef _WIN32
// Pastes the prefix onto the literal, so that FSW("a") becomes L"a" here and u"a" on other
// platforms. It takes a literal only, not a variable.
#define FSW(text) L##text
#else
#define FSW(text) u##text
#endif

namespace {

// A whole multiple of kChunk: 256 full chunks come back, and the chunked loop then needs a 257th
// read, of zero bytes, to see the end.
constexpr uint32_t kPayload = 256u << 20;
constexpr uint32_t kChunk = 1u << 20;
// Odd, so that index kRounds / 2 (2 of 0 to 4) of the sorted times is the true median.
constexpr int kRounds = 5;

// Text with short runs of noise, so that inflate meets both literals and
// long matches as in game data.
void FillPayload(uint8_t* out, uint32_t size) {
    static const char* const kWords[] = {"vertex ", "texture ", "0.125 ", "\n", "level_", "mesh "};
    // A fixed start value: two calls produce the same bytes as far as the shorter one reaches.
    uint32_t state = 12345;
    uint32_t i = 0;
    while (i < size) {
        state = state * 1103515245u + 12345u;
        // About one step in twenty writes a run of 1 to 32 noise bytes; the others write a word.
        if ((state >> 16) % 20 == 0) {
            uint32_t run = 1 + (state >> 24) % 32;
            // The bound is tested per byte here and in the word loop, so a run or word that meets
            // the end is cut and out is never overrun.
            for (uint32_t k = 0; k < run && i < size; ++k) {
                state = state * 1103515245u + 12345u;
                out[i++] = static_cast<uint8_t>(state >> 24);
            }
        } else {
            // The 6 must stay equal to the number of words in kWords.
            const char* word = kWords[(state >> 20) % 6];
            for (; *word && i < size; ++word) out[i++] = static_cast<uint8_t>(*word);
        }
    }
}

// The steady clock doesn't jump when the system time is set, so differences between two calls are
// usable as durations.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Returns seconds, or a negative value when the bytes did not come out whole.
double ReadThroughArchive(FILESYSTEM* fs, uint8_t* chunk, uLong expectedCrc, bool verify) {
    double start = Now();
    FSFILE* file = fs->OpenFile(FSW("payload.bin"));
    if (!file) return -1;
    uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        uint32_t n = file->Read(chunk, kChunk);
        // Off in the timed rounds, where the CRC's own cost would count against the reader. Those
        // rounds check the byte count alone.
        if (verify) crc = crc32(crc, chunk, n);
        total += n;
        // A short read marks the end of the entry, or damage; the total below tells the two apart.
        if (n < kChunk) break;
    }
    file->Close();
    double seconds = Now() - start;
    if (total != kPayload || (verify && crc != expectedCrc)) return -1;
    return seconds;
}

double ReadBareInflate(const uint8_t* stream, uint32_t streamSize, uint8_t* chunk) {
    double start = Now();
    z_stream z;
    // Zeroed allocator fields make zlib use its default allocator.
    memset(&z, 0, sizeof(z));
    if (inflateInit(&z) != Z_OK) return -1;
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = streamSize;
    uint64_t total = 0;
    int result;
    do {
        // The same buffer is overwritten on each turn, as in the archive loop, so both write their
        // output to memory of the same size.
        z.next_out = chunk;
        z.avail_out = kChunk;
        result = inflate(&z, Z_NO_FLUSH);
        total += kChunk - z.avail_out;
    } while (result == Z_OK);
    // The loop ends on any result but Z_OK, errors included, so the inflate state is freed here
    // before the result is judged.
    inflateEnd(&z);
    double seconds = Now() - start;
    return result == Z_STREAM_END && total == kPayload ? seconds : -1;
}

// One read of the whole entry into whole (kPayload bytes).
double ReadWhole(FILESYSTEM* fs, uint8_t* whole) {
    double start = Now();
    FSFILE* file = fs->OpenFile(FSW("payload.bin"));
    if (!file) return -1;
    // The request equals the entry's full size, so this one call should deliver all of it.
    uint32_t n = file->Read(whole, kPayload);
    file->Close();
    double seconds = Now() - start;
    return n == kPayload ? seconds : -1;
}

constexpr uint32_t kSmallEntries = 20000;

// An archive of kSmallEntries entries of 1-16 KiB, named s0 ... s19999.
std::vector<uint8_t> SmallArchive(uint64_t* bytes) {
    std::vector<uint8_t> archive(sizeof(SfxiHeader));
    // Sized for the largest entry, 16 KiB, and for the worst its compression can grow to.
    std::vector<uint8_t> data(16 << 10), packed(compressBound(16 << 10));
    uint32_t state = 777;
    *bytes = 0;
    for (uint32_t i = 0; i < kSmallEntries; ++i) {
        state = state * 1103515245u + 12345u;
        // The remainder is 0 to 15360, which gives sizes from 1024 to 16384 inclusive.
        uint32_t size = 1024 + (state >> 8) % (15 * 1024 + 1);
        // Starts from the same state each time, so without the index written over the first four
        // bytes the entries would all begin alike.
        FillPayload(data.data(), size);
        // Each entry its own, as files are.
        for (uint32_t k = 0; k < 4 && k < size; ++k) data[k] = static_cast<uint8_t>(i >> (8 * k));
        // Reset for each entry, because compress2 replaces the capacity with the packed length.
        uLongf packedSize = packed.size();
        compress2(packed.data(), &packedSize, data.data(), size, 6);
        SfxiEntry entry;
        memset(&entry, 0, sizeof(entry));
        snprintf(entry.name, sizeof(entry.name), "s%u", i);
        entry.uncompressedSize = size;
        entry.compressedSize = static_cast<uint32_t>(packedSize);
        const uint8_t* e = reinterpret_cast<const uint8_t*>(&entry);
        archive.insert(archive.end(), e, e + sizeof(entry));
        archive.insert(archive.end(), packed.begin(), packed.begin() + packedSize);
        *bytes += size;
    }
    SfxiHeader header = {kSfxiMagic, static_cast<uint32_t>(archive.size()), kSmallEntries};
    memcpy(archive.data(), &header, sizeof(header));
    return archive;
}

// Every small entry opened by name and read whole, as the copy reads a file
// that fits its chunk; seconds, negative when one did not come out whole.
double ReadSmallThroughArchive(FILESYSTEM* fs, uint8_t* chunk) {
    double start = Now();
    for (uint32_t i = 0; i < kSmallEntries; ++i) {
        FSWCHAR name[16];
        char narrow[16];
        snprintf(narrow, sizeof(narrow), "s%u", i);
        // Copies before it tests, so the terminating NUL is widened too. The names are ASCII, and
        // the longest, s19999, takes 7 of the 16 places.
        for (int k = 0;; ++k) {
            name[k] = static_cast<FSWCHAR>(narrow[k]);
            if (!narrow[k]) break;
        }
        FSFILE* file = fs->OpenFile(name);
        if (!file) return -1;
        uint32_t size = file->GetSize();
        // The size is at most 16 KiB, well within the 1 MiB chunk the caller passes.
        uint32_t n = file->Read(chunk, size);
        file->Close();
        if (n != size) return -1;
    }
    return Now() - start;
}

// Walks the entries in archive order and looks up no name, so the comparison charges the reader
// for its search and open as well as for inflating.
double ReadSmallBare(const std::vector<uint8_t>& archive, uint8_t* chunk) {
    double start = Now();
    size_t position = sizeof(SfxiHeader);
    for (uint32_t i = 0; i < kSmallEntries; ++i) {
        SfxiEntry entry;
        // Copied out because entries follow streams of arbitrary length and may start at any
        // address.
        memcpy(&entry, archive.data() + position, sizeof(entry));
        position += sizeof(entry);
        uLongf size = entry.uncompressedSize;
        if (uncompress(chunk, &size, archive.data() + position, entry.compressedSize) != Z_OK ||
            size != entry.uncompressedSize)
            return -1;
        position += entry.compressedSize;
    }
    return Now() - start;
}

}  // namespace

int main() {
    uint8_t* payload = static_cast<uint8_t*>(malloc(kPayload));
    // First the worst-case stream size, used for the allocation; after compress2 it holds the real
    // length.
    uLongf bound = compressBound(kPayload);
    uint8_t* archive =
        static_cast<uint8_t*>(malloc(sizeof(SfxiHeader) + sizeof(SfxiEntry) + bound));
    uint8_t* chunk = static_cast<uint8_t*>(malloc(kChunk));
    if (!payload || !archive || !chunk) {
        fprintf(stderr, "archive_read_bench: out of memory\n");
        return 1;
    }
    FillPayload(payload, kPayload);
    uLong expectedCrc = crc32(crc32(0, nullptr, 0), payload, kPayload);
    // The stream is compressed straight into its final place, behind the room kept for the header
    // and the one entry.
    uint8_t* stream = archive + sizeof(SfxiHeader) + sizeof(SfxiEntry);
    double start = Now();
    if (compress2(stream, &bound, payload, kPayload, 6) != Z_OK) return 1;
    printf("payload %u MiB, stream %.1f MiB (zlib level 6, %.1f s to make)\n", kPayload >> 20,
           bound / 1048576.0, Now() - start);
    free(payload);

    SfxiHeader header = {kSfxiMagic,
                         static_cast<uint32_t>(sizeof(SfxiHeader) + sizeof(SfxiEntry) + bound), 1};
    SfxiEntry entry;
    memset(&entry, 0, sizeof(entry));
    strcpy(entry.name, "payload.bin");
    entry.uncompressedSize = kPayload;
    entry.compressedSize = static_cast<uint32_t>(bound);
    memcpy(archive, &header, sizeof(header));
    memcpy(archive + sizeof(header), &entry, sizeof(entry));
    FILESYSTEM* fs = CreateMemFileSystem(archive, header.totalSize);
    // The contents are verified once, outside the timing. The payload is already freed, so its CRC
    // stands in for it.
    if (!fs || ReadThroughArchive(fs, chunk, expectedCrc, true) < 0) {
        fprintf(stderr, "archive_read_bench: the entry did not read back whole\n");
        return 1;
    }

    double bestArchive = 1e9, bestBare = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // Both loops run in each round, so a slow spell of the machine is likely to touch both.
        double a = ReadThroughArchive(fs, chunk, expectedCrc, false);
        double b = ReadBareInflate(stream, entry.compressedSize, chunk);
        if (a < 0 || b < 0) {
            fprintf(stderr, "archive_read_bench: a read failed\n");
            return 1;
        }
        if (a < bestArchive) bestArchive = a;
        if (b < bestBare) bestBare = b;
        printf("round %d: MEMFSFILE::Read %.1f MiB/s, bare inflate %.1f MiB/s\n", round + 1,
               256 / a, 256 / b);
    }
    // Times, not speeds, so the fraction is turned over: 1.0 s bare against 1.25 s through the
    // reader gives 0.8, the reader's share of the bare speed. The goal is printed only and doesn't
    // change the exit status.
    double ratio = bestBare / bestArchive;
    printf(
        "best of %d: MEMFSFILE::Read %.1f MiB/s, bare inflate %.1f MiB/s, ratio %.3f (goal >= "
        "0.97)\n",
        kRounds, 256 / bestArchive, 256 / bestBare, ratio);

    // If this second large buffer can't be had, the one-call part is skipped and the run goes on.
    uint8_t* whole = static_cast<uint8_t*>(malloc(kPayload));
    if (whole) {
        std::vector<double> times;
        for (int round = 0; round < kRounds; ++round) times.push_back(ReadWhole(fs, whole));
        std::sort(times.begin(), times.end());
        // A failed read returns a negative time, which sorts to the front, so this one test covers
        // all rounds.
        if (times[0] < 0) {
            fprintf(stderr, "archive_read_bench: the whole read failed\n");
            return 1;
        }
        printf(
            "the same entry in one read of 256 MiB: median %.1f MiB/s; against the 1 MiB "
            "chunks' best %.2fx\n",
            256 / times[kRounds / 2], bestArchive / times[kRounds / 2]);
        free(whole);
    }
    // The filesystem was created over this memory, so it is released before the memory is freed.
    fs->Release();
    free(archive);

    uint64_t smallBytes = 0;
    std::vector<uint8_t> small = SmallArchive(&smallBytes);
    FILESYSTEM* smallFs = CreateMemFileSystem(small.data(), static_cast<uint32_t>(small.size()));
    if (!smallFs) return 1;
    std::vector<double> viaReader, bare, ratios;
    for (int round = 0; round < kRounds; ++round) {
        double a = ReadSmallThroughArchive(smallFs, chunk);
        double b = ReadSmallBare(small, chunk);
        if (a < 0 || b < 0) {
            fprintf(stderr, "archive_read_bench: a small entry did not read back whole\n");
            return 1;
        }
        viaReader.push_back(a);
        bare.push_back(b);
        // The ratio is formed within a round and its median taken afterwards, so it needn't equal
        // the quotient of the two printed medians.
        ratios.push_back(b / a);
    }
    std::sort(viaReader.begin(), viaReader.end());
    std::sort(bare.begin(), bare.end());
    std::sort(ratios.begin(), ratios.end());
    printf(
        "%u entries of 1-16 KiB (%.1f MiB), each opened by name and read whole: reader median "
        "%.3f s, bare zlib uncompress %.3f s; bare / reader %.2f (median of the rounds)\n",
        kSmallEntries, smallBytes / 1048576.0, viaReader[kRounds / 2], bare[kRounds / 2],
        ratios[kRounds / 2]);
    smallFs->Release();
    free(chunk);
    return 0;
}

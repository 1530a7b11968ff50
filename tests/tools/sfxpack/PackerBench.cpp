// Packer throughput on 1 GiB of mixed data (texts, structured binary, noise,
// zeros) in 64 files, single-threaded and with all cores; then one file of
// 512 MiB of the same mix, as one stream and in pieces, for the speed-up and
// the price in size of the pieces.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Compressor.h"
#include "Packer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 64;
// 16 MiB times kFiles, 64, is the 1 GiB of the first measurement.
constexpr size_t kFileSize = 16u << 20;
constexpr size_t kBigFileSize = 512u << 20;

// Fills the file with segments of random kind and length. The same seed and size give the same
// content, so runs can be compared.
void MakeFile(const fs::path& path, unsigned seed, size_t size = kFileSize) {
    std::mt19937 rng(seed);
    std::vector<char> data(size);
    static const char* const kWords[] = {"the ", "player ", "level ", "0.5 ", "\r\n", "quest_"};
    size_t i = 0;
    while (i < data.size()) {
        // A segment is 4096 to 69631 bytes long, cut to what is left so that the file gets exactly
        // its size.
        size_t segment = std::min<size_t>(data.size() - i, 4096 + rng() % 65536);
        switch (rng() % 4) {
            case 0:  // text
                for (size_t k = 0; k < segment;) {
                    // The bound is tested for each character too, since a word may be cut by the
                    // end of the segment.
                    for (const char* w = kWords[rng() % 6]; *w && k < segment; ++w)
                        data[i + k++] = *w;
                }
                break;
            case 1:  // records with slowly changing fields
                // The column within a 16-byte record is scaled by the number of the 4096-byte
                // block. At k = 4101 that is 5 * 1 + 0 = 5, while in the first block just k % 3
                // remains.
                for (size_t k = 0; k < segment; ++k)
                    data[i + k] = static_cast<char>((k % 16) * (k / 4096) + (k % 3));
                break;
            case 2:  // compressed media: incompressible
                for (size_t k = 0; k < segment; ++k) data[i + k] = static_cast<char>(rng());
                break;
            default:  // padding
                for (size_t k = 0; k < segment; ++k) data[i + k] = 0;
        }
        i += segment;
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is listed or packed.
    std::ofstream(path, std::ios::binary).write(data.data(), data.size());
}

// Returns the seconds that the whole WriteArchive call takes, file access included, or -1 after
// printing the error. Callers must test for a negative value before dividing by it.
double TimedPack(const std::vector<PackItem>& items, const fs::path& out, unsigned jobs,
                 uint32_t pieceBytes) {
    PackOptions options;
    options.jobs = jobs;
    options.pieceBytes = pieceBytes;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    if (!WriteArchive(items, out, options, error)) {
        fprintf(stderr, "sfxpack_bench: %s\n", error.c_str());
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Compares block by block, so that big archives need not be held in memory whole.
bool SameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), p.size());
        y.read(q.data(), q.size());
        // The counts are compared first, because a short last read leaves old bytes behind in the
        // buffer.
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    // Both streams must have run out in the same round. When the size is a multiple of 1 MiB, one
    // more round reads zero bytes from each and ends the loop.
    return !x && !y;
}

// One big file: a single stream on one thread (what the packer did before
// it cut big files), then in pieces on one thread and on every core.
bool BigFile(const fs::path& dir, unsigned cores) {
    fs::create_directories(dir / "big");
    MakeFile(dir / "big" / "game.pak", 99, kBigFileSize);
    std::vector<PackItem> items;
    std::string error;
    if (!CollectPackItems({dir / "big"}, nullptr, items, error)) {
        fprintf(stderr, "sfxpack_bench: %s\n", error.c_str());
        return false;
    }
    const double mib = kBigFileSize / 1048576.0;
    const double pieceMib = kPackPieceBytes / 1048576.0;
    // A piece size of 0 keeps the file as one stream, the baseline for both the speed and the
    // archive size.
    double single = TimedPack(items, dir / "big-single.sfxi", 1, 0);
    double one = TimedPack(items, dir / "big-1.sfxi", 1, kPackPieceBytes);
    double all = TimedPack(items, dir / "big-n.sfxi", cores, kPackPieceBytes);
    // This must come before the sizes are read and the times divided: a failed run has -1 as its
    // time and may have left no archive.
    if (single < 0 || one < 0 || all < 0) return false;
    double singleSize = double(fs::file_size(dir / "big-single.sfxi"));
    double piecedSize = double(fs::file_size(dir / "big-n.sfxi"));
    printf(
        "one %.0f MiB file, one stream,          1 thread : %5.1f s = %5.1f MiB/s, "
        "archive %.2f MiB\n",
        mib, single, mib / single, singleSize / 1048576.0);
    printf("one %.0f MiB file, pieces of %.0f MiB,     1 thread : %5.1f s = %5.1f MiB/s\n", mib,
           pieceMib, one, mib / one);
    printf(
        "one %.0f MiB file, pieces of %.0f MiB, %3u threads: %5.1f s = %5.1f MiB/s, "
        "archive %.2f MiB\n",
        mib, pieceMib, cores, all, mib / all, piecedSize / 1048576.0);
    // With 40 s on one thread and 8 s on 8 cores this prints 5.00x and 5 / 8 = 0.63 x cores, which
    // meets the goal.
    printf(
        "big file speed-up over one thread: %.2fx on %u cores = %.2f x cores "
        "(goal >= 0.6; %.2fx over the one-stream packer)\n",
        one / all, cores, one / all / cores, single / all);
    printf("big file archive, pieces / one stream: %.4f = %+.3f%% (goal <= +1%%)\n",
           piecedSize / singleSize, 100.0 * (piecedSize / singleSize - 1.0));
    // The two pieced archives are compared with each other, as they differ just in thread count.
    // The goals printed above do not affect the result; a difference here does.
    bool same = SameFiles(dir / "big-1.sfxi", dir / "big-n.sfxi");
    printf("big file archives of 1 and %u threads %s\n", cores, same ? "identical" : "DIFFER");
    return same;
}

}  // namespace

int main() {
    // The process id keeps runs at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("sfxpack-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "in");
    // Starting at 100 gives names of equal length, data100 to data163, so name order is number
    // order. The index is also the seed, so the files differ.
    for (int i = 0; i < kFiles; ++i)
        MakeFile(dir / "in" / ("data" + std::to_string(100 + i) + ".bin"), i);

    std::vector<PackItem> items;
    std::string error;
    if (!CollectPackItems({dir / "in"}, nullptr, items, error)) {
        fprintf(stderr, "sfxpack_bench: %s\n", error.c_str());
        return 1;
    }
    double mib = kFiles * (kFileSize / 1048576.0);
    unsigned cores = std::thread::hardware_concurrency();
    std::vector<uintmax_t> sizes;
    for (unsigned jobs : {1u, cores}) {
        PackOptions options;
        options.jobs = jobs;
        fs::path out = dir / ("out-" + std::to_string(jobs) + ".sfxi");
        auto start = std::chrono::steady_clock::now();
        if (!WriteArchive(items, out, options, error)) {
            fprintf(stderr, "sfxpack_bench: %s\n", error.c_str());
            return 1;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sizes.push_back(fs::file_size(out));
        printf("%2u thread%s: %.0f MiB in %.1f s = %.1f MiB/s, archive %.1f MiB (%.1f%%)\n", jobs,
               jobs == 1 ? " " : "s", mib, seconds, mib / seconds, sizes.back() / 1048576.0,
               100.0 * sizes.back() / (mib * 1048576.0));
    }
    // With an error code the removals below do not throw, and a failed cleanup leaves the exit
    // status alone.
    std::error_code ec;
    bool same = SameFiles(dir / "out-1.sfxi", dir / ("out-" + std::to_string(cores) + ".sfxi"));
    printf("compressor: %s; single-threaded and parallel archives %s\n", Compressor::Name(),
           same ? "identical" : "DIFFER");
    // The 1 GiB of input goes before the 512 MiB file is made, which lowers the peak use of disk
    // space.
    fs::remove_all(dir / "in", ec);
    // Kept in a variable of its own so that the big file is measured even if the archives above
    // differ.
    bool big = BigFile(dir, cores);
    fs::remove_all(dir, ec);
    return same && big ? 0 : 1;
}

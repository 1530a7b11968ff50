// Packer throughput on 1 GiB of mixed data (texts, structured binary, noise,
// zeros), single-threaded and with all cores.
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
constexpr size_t kFileSize = 16u << 20;

void MakeFile(const fs::path& path, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<char> data(kFileSize);
    static const char* const kWords[] = {"the ", "player ", "level ", "0.5 ", "\r\n", "quest_"};
    size_t i = 0;
    while (i < data.size()) {
        size_t segment = std::min<size_t>(data.size() - i, 4096 + rng() % 65536);
        switch (rng() % 4) {
            case 0:  // text
                for (size_t k = 0; k < segment;) {
                    for (const char* w = kWords[rng() % 6]; *w && k < segment; ++w)
                        data[i + k++] = *w;
                }
                break;
            case 1:  // records with slowly changing fields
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
    std::ofstream(path, std::ios::binary).write(data.data(), data.size());
}

}  // namespace

int main() {
    fs::path dir = fs::temp_directory_path() / ("sfxpack-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "in");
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
    std::error_code ec;
    bool same = sizes[0] == sizes[1];
    {
        std::ifstream a(dir / "out-1.sfxi", std::ios::binary),
            b(dir / ("out-" + std::to_string(cores) + ".sfxi"), std::ios::binary);
        std::vector<char> x(1 << 20), y(1 << 20);
        while (same && a && b) {
            a.read(x.data(), x.size());
            b.read(y.data(), y.size());
            same = a.gcount() == b.gcount() &&
                   std::equal(x.begin(), x.begin() + a.gcount(), y.begin());
        }
    }
    printf("compressor: %s; single-threaded and parallel archives %s\n", Compressor::Name(),
           same ? "identical" : "DIFFER");
    fs::remove_all(dir, ec);
    return same ? 0 : 1;
}

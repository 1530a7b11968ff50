// Makes a setup from a product folder without a compiler: lints the folder,
// packs its four archives with the packer and writes them into a copy of the
// stub setup as the payload resources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The most that mksetup writes, the four packed archives together. The
// resource update keeps a copy of each archive and maps the whole new file,
// so a 32-bit process runs out of address space near 1 GiB: under Wine 958
// MiB of data that does not compress were written and read back, 1000 MiB
// failed in UpdateResourceW. The linked build goes to about 1950 MiB.
constexpr uint64_t kMaxPayloadBytes = 960ull << 20;

struct MakeSetupOptions {
    std::filesystem::path product;
    std::filesystem::path output;
    std::filesystem::path stub;
    bool quiet = false;
};

// 0 when the setup was written; 1 on lint errors or any failure, after a
// message on stderr. On failure no output file is left.
int MakeSetup(const MakeSetupOptions& options);

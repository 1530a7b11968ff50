// Makes a setup from a product folder without a compiler: lints the folder,
// packs its four archives with the packer and writes them into a copy of the
// stub setup as the payload resources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The largest FILESYS archive that mksetup writes; above it the 32-bit
// resource update runs out of address space (see the README for the
// measurement).
constexpr uint64_t kMaxPayloadBytes = 1000ull << 20;

struct MakeSetupOptions {
    std::filesystem::path product;
    std::filesystem::path output;
    std::filesystem::path stub;
    bool quiet = false;
};

// 0 when the setup was written; 1 on lint errors or any failure, after a
// message on stderr. On failure no output file is left.
int MakeSetup(const MakeSetupOptions& options);

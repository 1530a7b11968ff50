// Makes a setup from a product folder without a compiler: lints the folder,
// packs its four archives with the packer and writes them into a copy of the
// stub setup as the payload resources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "PeResources.h"

// The most that mksetup writes, the four packed archives together: the
// setup's own limit. The archives are streamed into the copy of the stub,
// so the packer's memory sets no lower one.
constexpr uint64_t kMaxPayloadBytes = kPeMaxResourceBytes;

struct MakeSetupOptions {
    std::filesystem::path product;
    std::filesystem::path output;
    std::filesystem::path stub;
    bool quiet = false;
    bool strict = false;  // lint warnings stop it as errors do
};

// 0 when the setup was written; 1 on lint errors or any failure, after a
// message on stderr. On failure no output file is left.
int MakeSetup(const MakeSetupOptions& options);

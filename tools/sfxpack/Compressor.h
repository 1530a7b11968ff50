// One complete zlib stream per archive entry, at the best ratio the build has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Compressor {
public:
    virtual ~Compressor() = default;
    // Replaces out with the zlib stream of the data; false when it cannot.
    virtual bool Compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) = 0;
    // One per thread: compressors keep state between calls.
    static std::unique_ptr<Compressor> Create();
    static const char* Name();
};

// The compression behind the archive entries, at the best ratio the build has.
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
    // Replaces out with raw deflate data for one piece of a longer stream:
    // it starts and ends at a byte boundary, and only the last piece ends the
    // stream, so the pieces of an entry concatenated are one deflate stream.
    // The history bytes before data (at most 32 KiB) are the earlier input a
    // compressor may refer back to; they are always there to read.
    virtual bool CompressPiece(const uint8_t* data, size_t size, size_t history, bool last,
                               std::vector<uint8_t>& out) = 0;
    // One per thread: compressors keep state between calls.
    static std::unique_ptr<Compressor> Create();
    static const char* Name();
};

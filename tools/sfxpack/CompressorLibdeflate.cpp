#include <libdeflate.h>

#include "Compressor.h"
#include "DeflateBlocks.h"

namespace {

// Level 12 is libdeflate's slowest and smallest; its streams are plain zlib.
constexpr int kLevel = 12;

class LibdeflateCompressor final : public Compressor {
public:
    LibdeflateCompressor() : compressor_(libdeflate_alloc_compressor(kLevel)) {}
    ~LibdeflateCompressor() override { libdeflate_free_compressor(compressor_); }

    bool Compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        if (!compressor_) return false;
        out.resize(libdeflate_zlib_compress_bound(compressor_, size));
        size_t n = libdeflate_zlib_compress(compressor_, data, size, out.data(), out.size());
        out.resize(n);
        return n != 0;
    }

    // libdeflate has neither a preset history nor a flush, so a piece starts
    // without history and its finished stream is turned into a continuable one.
    bool CompressPiece(const uint8_t* data, size_t size, size_t, bool last,
                       std::vector<uint8_t>& out) override {
        if (!compressor_) return false;
        out.resize(libdeflate_deflate_compress_bound(compressor_, size));
        size_t n = libdeflate_deflate_compress(compressor_, data, size, out.data(), out.size());
        out.resize(n);
        if (n == 0) return false;
        return last || MakeStreamContinuable(out);
    }

private:
    libdeflate_compressor* compressor_;
};

}  // namespace

std::unique_ptr<Compressor> Compressor::Create() {
    return std::make_unique<LibdeflateCompressor>();
}

const char* Compressor::Name() {
    return "libdeflate level 12";
}

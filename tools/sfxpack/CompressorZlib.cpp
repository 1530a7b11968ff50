#include <zlib.h>

#include <cstring>

#include "Compressor.h"

namespace {

// Used where libdeflate is not available (the Windows build): same format,
// somewhat larger output.
class ZlibCompressor final : public Compressor {
public:
    bool Compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        return Deflate(data, size, 0, 15, Z_FINISH, out);
    }

    bool CompressPiece(const uint8_t* data, size_t size, size_t history, bool last,
                       std::vector<uint8_t>& out) override {
        return Deflate(data, size, history, -15, last ? Z_FINISH : Z_SYNC_FLUSH, out);
    }

private:
    // windowBits 15 writes a zlib stream, -15 raw deflate.
    static bool Deflate(const uint8_t* data, size_t size, size_t history, int windowBits, int flush,
                        std::vector<uint8_t>& out) {
        z_stream stream;
        memset(&stream, 0, sizeof(stream));
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        bool ok = history == 0 ||
                  deflateSetDictionary(&stream, data - history, static_cast<uInt>(history)) == Z_OK;
        // The bound covers a finished stream; a sync flush adds its marker.
        out.resize(deflateBound(&stream, static_cast<uLong>(size)) + 16);
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        int result = ok ? deflate(&stream, flush) : Z_STREAM_ERROR;
        out.resize(stream.total_out);
        deflateEnd(&stream);
        if (flush == Z_FINISH) return result == Z_STREAM_END;
        // With room left over, the flush is complete.
        return result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    }
};

}  // namespace

std::unique_ptr<Compressor> Compressor::Create() {
    return std::make_unique<ZlibCompressor>();
}

const char* Compressor::Name() {
    return "zlib level 9";
}

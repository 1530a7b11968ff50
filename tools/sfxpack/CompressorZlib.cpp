#include <zlib.h>

#include <cstring>

#include "Compressor.h"

namespace {

// Used where libdeflate is not available (the Windows build): same format,
// somewhat larger output.
class ZlibCompressor final : public Compressor {
public:
    bool Compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        z_stream stream;
        memset(&stream, 0, sizeof(stream));
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            return false;
        out.resize(deflateBound(&stream, static_cast<uLong>(size)));
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        int result = deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return result == Z_STREAM_END;
    }
};

}  // namespace

std::unique_ptr<Compressor> Compressor::Create() {
    return std::make_unique<ZlibCompressor>();
}

const char* Compressor::Name() {
    return "zlib level 9";
}

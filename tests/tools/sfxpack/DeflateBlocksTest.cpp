// Finished libdeflate streams made continuable: joined with further pieces
// they inflate with zlib as one stream, whatever kinds of blocks they hold.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DeflateBlocks.h"

namespace {

// Returns data as one bare deflate stream, with no zlib header or checksum. The buffer gets the
// worst-case bound first, since libdeflate returns 0 when the output does not fit, and is then cut
// to the size really written.
std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(compressor, data.size()));
    out.resize(
        libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// Inflates raw deflate data to its end; empty with ended false on an error.
std::vector<uint8_t> RawInflate(const std::vector<uint8_t>& stream, size_t expected, bool* ended) {
    z_stream z;
    memset(&z, 0, sizeof(z));
    // Negative window bits select raw deflate with a 32 KiB window. A positive value would make
    // zlib look for a header that RawDeflate does not write.
    inflateInit2(&z, -15);
    // The 64 spare bytes let a stream that yields too much show up as a longer result, instead of
    // being clipped to the expected size.
    std::vector<uint8_t> out(expected + 64);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // A single call has all the input and enough room, so Z_STREAM_END means that a final block
    // was reached. A piece without one runs out of input and gives Z_BUF_ERROR.
    int result = inflate(&z, Z_FINISH);
    *ended = result == Z_STREAM_END && z.avail_in == 0;
    // Z_BUF_ERROR keeps the output, because a continuable piece decodes in full without ending the
    // stream. A data error drops it all.
    out.resize(result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK ? z.total_out : 0);
    inflateEnd(&z);
    return out;
}

// The fixed seed gives the same bytes on each run. In "text", rng() % 3 / 2 is 0, 0 or 1, so about
// one character in three is taken one place ahead in the 24-character phrase. Other kinds hold a
// value from 0 to 3 at each seventh byte and 'a' between.
std::vector<uint8_t> Sample(const std::string& kind, size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) {
        if (kind == "noise")
            data[i] = uint8_t(rng());
        else if (kind == "text")
            data[i] = uint8_t("the level of the player "[(i + rng() % 3 / 2) % 24]);
        else
            data[i] = uint8_t(i % 7 == 0 ? rng() % 4 : 'a');
    }
    return data;
}

TEST(DeflateBlocks, ContinuablePiecesJoinIntoOneStream) {
    // Fixed codes for tiny inputs, stored blocks for noise, dynamic codes,
    // and every end position within a byte across the cases.
    const char* kinds[] = {"noise", "text", "runs"};
    const size_t sizes[] = {1, 2, 5, 37, 300, 5000, 70000, 300000};
    for (int level : {1, 6, 12}) {
        for (const char* kind : kinds) {
            for (size_t size : sizes) {
                SCOPED_TRACE(std::string(kind) + " " + std::to_string(size) + " level " +
                             std::to_string(level));
                std::vector<uint8_t> first = Sample(kind, size, unsigned(size));
                // The added 3 keeps the second piece from being empty: size 1 gives 1 / 2 + 3 = 3
                // bytes.
                std::vector<uint8_t> second = Sample("text", size / 2 + 3, unsigned(size + 1));
                std::vector<uint8_t> a = RawDeflate(first, level);
                std::vector<uint8_t> b = RawDeflate(second, level);
                ASSERT_TRUE(MakeStreamContinuable(a));
                // The marker of an empty stored block ends every continuable piece.
                ASSERT_GE(a.size(), 4u);
                // The pattern starts with zero bytes, so it is compared by length and not as a C
                // string.
                EXPECT_EQ(0, memcmp(a.data() + a.size() - 4, "\x00\x00\xFF\xFF", 4));

                bool ended;
                std::vector<uint8_t> alone = RawInflate(a, first.size(), &ended);
                EXPECT_FALSE(ended) << "a continuable piece must not end the stream";
                EXPECT_TRUE(alone == first);

                std::vector<uint8_t> joined = a;
                // Appending whole bytes works because a stored block ends on a byte boundary. The
                // final block of b then ends the joined stream.
                joined.insert(joined.end(), b.begin(), b.end());
                std::vector<uint8_t> expected = first;
                expected.insert(expected.end(), second.begin(), second.end());
                std::vector<uint8_t> inflated = RawInflate(joined, expected.size(), &ended);
                EXPECT_TRUE(ended);
                EXPECT_TRUE(inflated == expected);
            }
        }
    }
}

TEST(DeflateBlocks, MalformedStreamsAreRefusedAndLeftAlone) {
    std::vector<uint8_t> good = RawDeflate(Sample("text", 20000, 3), 12);
    struct Case {
        const char* label;
        std::vector<uint8_t> stream;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"reserved block type", {0x07}},
        {"stored length without its complement", {0x01, 0x05, 0x00, 0x00, 0x00}},
        {"stored block past the end", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'}},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"no final block", {0x00, 0x00, 0x00, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // MakeStreamContinuable edits its argument in place, so it gets a copy and c.stream stays
        // as the reference for the check that a refusal changes nothing.
        std::vector<uint8_t> stream = c.stream;
        EXPECT_FALSE(MakeStreamContinuable(stream));
        EXPECT_TRUE(stream == c.stream);
    }
}

}  // namespace

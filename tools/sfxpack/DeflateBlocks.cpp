/*
 * Makes a finished raw deflate stream continuable, so that further deflate data can follow it. No
 * data is decompressed: the blocks are only walked, symbol by symbol, because the length of a
 * Huffman coded block is not stored and its end shows only at its end-of-block code.
 * MakeStreamContinuable reads each header through BitReader, builds the HuffmanTable pair for the
 * block and skips its contents. It then clears the final mark of the last block and appends an
 * empty stored block, which brings the stream to a byte boundary.
 */
#include "DeflateBlocks.h"

#include <cstddef>

namespace {

constexpr unsigned kMaxCodeBits = 15;
// Two more than a dynamic block may use: the fixed code assigns lengths to 288 symbols, and
// SkipCodedData refuses 286 and 287.
constexpr unsigned kLiteralCodes = 288;
constexpr unsigned kDistanceCodes = 32;
constexpr unsigned kEndOfBlock = 256;

// Bits in the order deflate packs them: the least significant bit of each
// byte first. Reads past the end give zeros; Overrun() tells.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), bits_(uint64_t(size) * 8) {}

    // Up to 24 bits without consuming them.
    uint32_t Peek(unsigned count) const {
        // Four bytes give 32 bits, of which the shift by the bit offset drops at most 7. At least
        // 25 remain, which covers the 24 allowed.
        size_t byte = static_cast<size_t>(position_ >> 3);
        size_t size = static_cast<size_t>(bits_ >> 3);
        uint32_t value = 0;
        for (unsigned i = 0; i < 4 && byte + i < size; ++i)
            value |= uint32_t(data_[byte + i]) << (8 * i);
        value >>= position_ & 7;
        return count ? value & ((1u << count) - 1) : 0;
    }
    // The position may pass the end, which is not an error here; callers have to ask Overrun.
    void Skip(uint64_t count) { position_ += count; }
    uint32_t Take(unsigned count) {
        uint32_t value = Peek(count);
        position_ += count;
        return value;
    }
    // Position 13 becomes 16, and 16 stays 16.
    void AlignToByte() { position_ = (position_ + 7) & ~uint64_t(7); }
    bool Overrun() const { return position_ > bits_; }
    uint64_t Position() const { return position_; }

private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t position_ = 0;
};

// A canonical Huffman code as one table indexed by the next maxBits bits of
// the stream; an entry holds the symbol and its code length (0: no code).
class HuffmanTable {
public:
    // False on an over-subscribed set of lengths. An incomplete one is
    // accepted; reading a code it lacks fails in Decode.
    bool Build(const uint8_t* lengths, unsigned count) {
        unsigned perLength[kMaxCodeBits + 1] = {};
        maxBits_ = 0;
        for (unsigned s = 0; s < count; ++s) {
            ++perLength[lengths[s]];
            if (lengths[s] > maxBits_) maxBits_ = lengths[s];
        }
        perLength[0] = 0;
        // Counts the codes still free at each length. Lengths 1, 2, 2 leave 1 and then 0, a
        // complete code; lengths 1, 1, 1 give 2 - 3 = -1 and are refused.
        int left = 1;
        for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
            left = left * 2 - int(perLength[len]);
            if (left < 0) return false;
        }
        // The first code of each length. Lengths 1, 2, 2 give next[1] = 0 and next[2] = 2, hence
        // the codes 0, 10 and 11. The loop also writes next[16], so the array has 17 places.
        uint32_t next[kMaxCodeBits + 2] = {};
        for (unsigned len = 1; len <= kMaxCodeBits; ++len)
            next[len + 1] = (next[len] + perLength[len]) << 1;
        table_.assign(size_t(1) << maxBits_, 0);
        for (unsigned s = 0; s < count; ++s) {
            unsigned len = lengths[s];
            if (len == 0) continue;
            uint32_t code = next[len]++;
            uint32_t reversed = 0;
            // Huffman codes are packed from their top bit while Peek returns the first stream bit
            // lowest, so the code is reversed. A short code then fills every index that ends in
            // its bits: code 0 of length 1 in a 2-bit table fills 0 and 2.
            for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
            for (uint32_t fill = reversed; fill < table_.size(); fill += 1u << len)
                table_[fill] = static_cast<uint16_t>((s << 4) | len);
        }
        return true;
    }

    // The next symbol, or -1 when the bits are no code of this table.
    int Decode(BitReader& in) const {
        // A block of literals alone may have no distance codes. Its empty table builds without
        // error, and only an attempt to read a distance fails.
        if (maxBits_ == 0) return -1;
        uint16_t entry = table_[in.Peek(maxBits_)];
        // A used entry is never 0, even for symbol 0, because its low four bits hold a length of
        // at least 1.
        if (entry == 0) return -1;
        in.Skip(entry & 15);
        return entry >> 4;
    }

private:
    std::vector<uint16_t> table_;
    unsigned maxBits_ = 0;
};

unsigned LengthExtraBits(int symbol) {
    // Symbol 265 gives 4 / 4 = 1 extra bit and 284 gives 23 / 4 = 5; 285 breaks the pattern and
    // has none.
    if (symbol < 265 || symbol == 285) return 0;
    return unsigned(symbol - 261) / 4;
}

unsigned DistanceExtraBits(int symbol) {
    // Symbol 4 gives 1 extra bit and 29, the highest accepted, gives 13.
    return symbol < 4 ? 0 : unsigned(symbol) / 2 - 1;
}

bool ReadDynamicTables(BitReader& in, HuffmanTable& literals, HuffmanTable& distances) {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    unsigned literalCount = in.Take(5) + 257;
    unsigned distanceCount = in.Take(5) + 1;
    unsigned lengthCodeCount = in.Take(4) + 4;
    // The fields could hold up to 288 and 32, but the format defines only 286 and 30 symbols.
    if (literalCount > 286 || distanceCount > 30) return false;
    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < lengthCodeCount; ++i) codeLengths[kOrder[i]] = uint8_t(in.Take(3));
    HuffmanTable lengthCode;
    if (!lengthCode.Build(codeLengths, 19)) return false;

    uint8_t lengths[kLiteralCodes + kDistanceCodes] = {};
    unsigned total = literalCount + distanceCount;
    // Literal and distance lengths form one sequence, so a repeat may run across the border
    // between them; they are split only after the loop.
    for (unsigned i = 0; i < total;) {
        int symbol = lengthCode.Decode(in);
        if (symbol < 0 || in.Overrun()) return false;
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + in.Take(2);
        } else if (symbol == 17) {
            repeat = 3 + in.Take(3);
        } else {
            repeat = 11 + in.Take(7);
        }
        // Tested before the copy, so a repeat cannot write past the lengths announced.
        if (i + repeat > total) return false;
        while (repeat--) lengths[i++] = value;
    }
    // Without a code for end-of-block, the block could never end.
    if (lengths[kEndOfBlock] == 0) return false;
    return literals.Build(lengths, literalCount) &&
           distances.Build(lengths + literalCount, distanceCount);
}

void FixedTables(HuffmanTable& literals, HuffmanTable& distances) {
    uint8_t lengths[kLiteralCodes];
    for (unsigned s = 0; s < kLiteralCodes; ++s)
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    // The result needs no test: these lengths use up the code space exactly, as do the 32 distance
    // codes of 5 bits.
    literals.Build(lengths, kLiteralCodes);
    uint8_t distanceLengths[kDistanceCodes];
    for (uint8_t& l : distanceLengths) l = 5;
    distances.Build(distanceLengths, kDistanceCodes);
}

bool SkipCodedData(BitReader& in, const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
        int symbol = literals.Decode(in);
        // Past the end Peek supplies zeros, which can decode as valid symbols; the Overrun test is
        // what ends the loop on truncated data.
        if (symbol < 0 || in.Overrun()) return false;
        if (symbol < int(kEndOfBlock)) continue;
        if (symbol == int(kEndOfBlock)) return true;
        if (symbol > 285) return false;
        in.Skip(LengthExtraBits(symbol));
        int distance = distances.Decode(in);
        if (distance < 0 || distance > 29) return false;
        in.Skip(DistanceExtraBits(distance));
    }
}

}  // namespace

// False leaves the stream as it was, since nothing is changed before the whole walk has succeeded.
// An empty vector is refused: its zero bits read as a stored block whose length and complement are
// both 0.
bool MakeStreamContinuable(std::vector<uint8_t>& stream) {
    BitReader in(stream.data(), stream.size());
    HuffmanTable literals, distances;
    uint64_t lastHeader = 0;
    for (bool final = false; !final;) {
        lastHeader = in.Position();
        final = in.Take(1) != 0;
        unsigned type = in.Take(2);
        if (type == 0) {
            in.AlignToByte();
            uint32_t length = in.Take(16);
            uint32_t complement = in.Take(16);
            if ((length ^ complement) != 0xFFFF) return false;
            in.Skip(uint64_t(length) * 8);
        } else if (type == 1) {
            FixedTables(literals, distances);
            if (!SkipCodedData(in, literals, distances)) return false;
        } else if (type == 2) {
            if (!ReadDynamicTables(in, literals, distances) ||
                !SkipCodedData(in, literals, distances))
                return false;
        } else {
            return false;
        }
        if (in.Overrun()) return false;
    }

    uint64_t end = in.Position();
    // Clears the final bit of the last block: a header at bit 13 is bit 5 of byte 1.
    stream[size_t(lastHeader >> 3)] &= uint8_t(~(1u << (lastHeader & 7)));
    size_t bytes = size_t(end >> 3);
    // The bits in use in the last byte decide whether the three header bits added below still fit:
    // with 5 they just fill it, with 6 or 7 they spill into a new byte, and with 0 they need one
    // of their own.
    unsigned used = unsigned(end & 7);
    // Bits after the end may hold anything, but they now become part of the next header and must
    // be zero.
    if (used) stream[bytes++] &= uint8_t((1u << used) - 1);
    stream.resize(bytes);
    // The empty stored block: three zero header bits, then the byte boundary,
    // then its length 0 and the length's complement.
    if (used == 0 || used > 5) stream.push_back(0);
    static const uint8_t kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    stream.insert(stream.end(), kEmptyStored, kEmptyStored + 4);
    return true;
}

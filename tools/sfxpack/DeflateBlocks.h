// Walks a raw deflate stream block by block, so that a piece compressed on
// its own by a compressor that can only finish its streams can still be
// followed by the next piece.
#pragma once

#include <cstdint>
#include <vector>

// Rewrites a complete raw deflate stream so that it no longer ends: its last
// block loses the final flag and an empty stored block follows, which leaves
// the stream at a byte boundary (the marker zlib's sync flush writes). False,
// with the stream unchanged, when it is not a well-formed deflate stream.
bool MakeStreamContinuable(std::vector<uint8_t>& stream);

// Decoding a JPEG file held whole in memory into a JPEGIMAGE. Win32-free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Image.h"

// Largest width or height accepted: well beyond any screen, and small
// enough that the pixel buffer and the resampler's 16.16 sums stay exact.
constexpr uint32_t kMaxJpegSide = 16384;
// Largest pixel count accepted (a 128 MiB buffer): a file may claim any size
// up to the side limit in a few bytes, so the claim is refused before
// anything is allocated for it.
constexpr uint64_t kMaxJpegPixels = 32ull << 20;
// A progressive file may hold any number of scans, each a full pass over
// the image; more than this is not a picture but a way to stall the setup.
constexpr int kMaxJpegScans = 500;

// Null when the data is not a JPEG that decodes to grey or RGB, is truncated
// (nothing more is ever waited for), claims a size over the limits above, or
// there is no memory. Grey pictures come out as RGB. Data that decodes with
// libjpeg warnings (damaged but complete) gives an image.
JPEGIMAGE* DecodeJpeg(const uint8_t* data, size_t size);

// Whether libjpeg's own messages go to the standard error stream (the
// default). The fuzzer turns them off.
void SetJpegMessagesShown(bool shown);

// JPEG files made in the test with libjpeg's own encoder, so that the
// decoder's tests need no picture files.
#pragma once

#include <cstdint>
#include <vector>

enum class JpegKind { kRgb, kGrey, kCmyk, kProgressive };

// A width x height picture whose pixel (x, y) is colour(x, y) (0xRRGGBB; the
// grey kind takes the low byte), at the given quality.
std::vector<uint8_t> EncodeTestJpeg(uint32_t width, uint32_t height, JpegKind kind,
                                    uint32_t (*colour)(uint32_t x, uint32_t y), int quality = 95);

// Writes width and height into the first frame header (SOFn) of a file.
bool PatchJpegSize(std::vector<uint8_t>* file, uint16_t width, uint16_t height);

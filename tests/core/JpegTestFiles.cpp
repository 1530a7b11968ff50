/*
 * Encodes a picture computed pixel by pixel into a JPEG held in memory, and can rewrite the size
 * such a file claims without touching its compressed data. The encoder follows the order libjpeg
 * requires: error manager, create, destination, image description, defaults, quality and
 * progression, then start, scanlines and finish. The patcher walks the header segments up to the
 * first frame header, which lets a test pair a large claimed size with the data of a small
 * picture.
 */
#include "JpegTestFiles.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

std::vector<uint8_t> EncodeTestJpeg(uint32_t width, uint32_t height, JpegKind kind,
                                    uint32_t (*colour)(uint32_t, uint32_t), int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    int components = 3;
    cinfo.in_color_space = JCS_RGB;
    if (kind == JpegKind::kGrey) components = 1, cinfo.in_color_space = JCS_GRAYSCALE;
    if (kind == JpegKind::kCmyk) components = 4, cinfo.in_color_space = JCS_CMYK;
    cinfo.input_components = components;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (kind == JpegKind::kProgressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(width * components);
    while (cinfo.next_scanline < height) {
        const uint32_t y = cinfo.next_scanline;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            JSAMPLE* s = &row[x * components];
            if (components == 1) {
                s[0] = c & 0xFF;
            } else {
                s[0] = (c >> 16) & 0xFF, s[1] = (c >> 8) & 0xFF, s[2] = c & 0xFF;
                if (components == 4) s[3] = 0;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer's address and size are final once jpeg_finish_compress has returned. The library
    // allocated it with malloc and leaves it to the caller, hence the copy here and the free
    // below.
    std::vector<uint8_t> file(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return file;
}

bool PatchJpegSize(std::vector<uint8_t>* file, uint16_t width, uint16_t height) {
    std::vector<uint8_t>& f = *file;
    for (size_t i = 2; i + 9 < f.size();) {
        if (f[i] != 0xFF) return false;
        const uint8_t marker = f[i + 1];
        const size_t length = static_cast<size_t>(f[i + 2]) << 8 | f[i + 3];
        // C4, C8 and CC lie inside the SOF range but do not start a frame (C4 holds Huffman
        // tables), so they are stepped over like other segments.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            f[i + 5] = height >> 8, f[i + 6] = height & 0xFF;
            f[i + 7] = width >> 8, f[i + 8] = width & 0xFF;
            return true;
        }
        // The length counts its own two bytes but not the two of the marker: a segment of length
        // 16 moves i on by 18.
        i += 2 + length;
    }
    return false;
}

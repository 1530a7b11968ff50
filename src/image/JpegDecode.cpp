#include "image/JpegDecode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

bool g_JpegMessagesShown = true;

struct JpegErrorManager {
    jpeg_error_mgr std;
    jmp_buf recovery;
};

// libjpeg must not exit the process: report, then unwind to DecodeJpeg.
void ExitToRecovery(j_common_ptr cinfo) {
    if (g_JpegMessagesShown) (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->recovery, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
    // Warnings (level -1) only count; libjpeg prints the first of them.
    if (level < 0 && g_JpegMessagesShown && cinfo->err->num_warnings == 0)
        (*cinfo->err->output_message)(cinfo);
    if (level < 0) cinfo->err->num_warnings++;
}

void StopAfterTooManyScans(j_common_ptr cinfo) {
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > kMaxJpegScans)
        longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->recovery, 1);
}

// The memory source: the whole file is in the buffer from the start, so
// asking for more means the file is truncated. Answering "no data now"
// suspends libjpeg, and every suspension ends the decoding below.
void InitSource(j_decompress_ptr) {}
boolean FillInputBuffer(j_decompress_ptr) {
    return FALSE;
}
void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    size_t n = static_cast<size_t>(count);
    if (n > src->bytes_in_buffer) n = src->bytes_in_buffer;
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}
void TermSource(j_decompress_ptr) {}

void JpegMemorySource(j_decompress_ptr cinfo, jpeg_source_mgr* src, const uint8_t* data,
                      size_t size) {
    src->next_input_byte = data;
    src->bytes_in_buffer = size;
    src->init_source = InitSource;
    src->fill_input_buffer = FillInputBuffer;
    src->skip_input_data = SkipInputData;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = TermSource;
    cinfo->src = src;
}

bool SizeAccepted(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return false;
    if (width > kMaxJpegSide || height > kMaxJpegSide) return false;
    return static_cast<uint64_t>(width) * height <= kMaxJpegPixels;
}

// Everything between setjmp and a longjmp lives in the structures passed in
// or in volatile locals, so that the recovery sees the current state.
bool DecodeInto(jpeg_decompress_struct* cinfo, JpegErrorManager* err, const uint8_t* data,
                size_t size, JPEGIMAGE* image) {
    uint32_t* volatile pixels = nullptr;
    jpeg_progress_mgr progress = {};
    jpeg_source_mgr source = {};

    cinfo->err = jpeg_std_error(&err->std);
    err->std.error_exit = ExitToRecovery;
    err->std.emit_message = EmitMessage;
    if (setjmp(err->recovery)) {
        jpeg_destroy_decompress(cinfo);
        free(pixels);
        return false;
    }
    jpeg_create_decompress(cinfo);
    progress.progress_monitor = StopAfterTooManyScans;
    cinfo->progress = &progress;
    JpegMemorySource(cinfo, &source, data, size);

    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK ||
        !SizeAccepted(cinfo->image_width, cinfo->image_height) ||
        (cinfo->out_color_space != JCS_RGB && cinfo->out_color_space != JCS_GRAYSCALE)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    if (!jpeg_start_decompress(cinfo)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    const uint32_t width = cinfo->output_width;
    const uint32_t height = cinfo->output_height;
    const int components = cinfo->output_components;
    if (!SizeAccepted(width, height) || (components != 1 && components != 3)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 width * components, 1);
    pixels = static_cast<uint32_t*>(malloc(static_cast<size_t>(width) * height * 4));
    if (!pixels) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    while (cinfo->output_scanline < height) {
        const uint32_t line = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, row, 1) != 1) {
            // Suspended: the data ended before the picture did.
            jpeg_destroy_decompress(cinfo);
            free(pixels);
            return false;
        }
        const JSAMPLE* s = row[0];
        uint32_t* out = pixels + static_cast<size_t>(line) * width;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t r, g, b;
            if (components == 3) {
                r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
            } else {
                r = g = b = s[x];
            }
            out[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    // Every line is in: whatever follows them cannot spoil the picture.
    (void)jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    image->AdoptPixels(pixels, width, height);
    return true;
}

}  // namespace

void SetJpegMessagesShown(bool shown) {
    g_JpegMessagesShown = shown;
}

JPEGIMAGE* DecodeJpeg(const uint8_t* data, size_t size) {
    if (!data || size == 0) return nullptr;
    JPEGIMAGE* image = JPEGIMAGE::Create();
    if (!image) return nullptr;
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    if (!DecodeInto(&cinfo, &err, data, size, image)) {
        image->Release();
        return nullptr;
    }
    return image;
}

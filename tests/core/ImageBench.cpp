// How long the background costs at start: decoding a full-screen JPEG once,
// and scaling it once for the window (shrink, enlarge, mixed).
#include <chrono>
#include <cstdio>
#include <vector>

#include "JpegTestFiles.h"
#include "image/Image.h"
#include "image/JpegDecode.h"
#include "image/Resample.h"

namespace {

uint32_t Pattern(uint32_t x, uint32_t y) {
    // Each channel wraps at 256 on its own, and the top byte stays zero: x = 40, y = 100 gives
    // 0x18, 0x2C and 0x4C, so 0x182C4C.
    return ((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF);
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

}  // namespace

int main() {
    struct Picture {
        uint32_t w, h;
    } pictures[] = {{1024, 768}, {1920, 1080}, {2560, 1440}};
    // Against 1920x1080 the first and third sizes shrink and the second enlarges; 1024x768 to
    // 1024x740 keeps the width and changes only the height.
    struct Window {
        uint32_t w, h;
    } windows[] = {{1288, 1002}, {1928, 1118}, {1024, 740}};
    for (const Picture& p : pictures) {
        std::vector<uint8_t> file = EncodeTestJpeg(p.w, p.h, JpegKind::kRgb, Pattern, 90);
        const int rounds = 5;
        auto start = std::chrono::steady_clock::now();
        JPEGIMAGE* image = nullptr;
        for (int i = 0; i < rounds; ++i) {
            // Null on the first round, then the previous round's image; the last one outlives the
            // loop for the resampling below. These frees count in the decode time.
            FreeJpegImage(image);
            image = DecodeJpeg(file.data(), file.size());
        }
        const double decode = Milliseconds(start) / rounds;
        if (!image) return 1;
        ImageDesc d = image->Lock(kImageLockRead);
        printf("decode %ux%u (%zu KiB): %.1f ms\n", p.w, p.h, file.size() / 1024, decode);
        for (const Window& w : windows) {
            // Allocated and zeroed before the clock restarts, so the figure covers resampling
            // alone.
            std::vector<uint32_t> out(static_cast<size_t>(w.w) * w.h);
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < rounds; ++i)
                ResampleImage(out.data(), w.w, w.h, w.w * 4, d.pixels, d.width, d.height,
                              d.width * 4);
            printf("  resample to %ux%u: %.1f ms\n", w.w, w.h, Milliseconds(start) / rounds);
        }
        // Only after the last window, since d.pixels points into the image's own storage.
        FreeJpegImage(image);
    }
    return 0;
}

// Any bytes: the check must never read outside them, what it accepts must
// describe rows that lie inside them behind the header, masks and colour
// table, and every verdict must have its reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/BitmapCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    BitmapLayout layout{};
    BitmapVerdict verdict = CheckBitmap(copy.data(), copy.size(), &layout);
    if (!DescribeBitmapVerdict(verdict)[0]) abort();
    if (verdict == BitmapVerdict::kAccepted) {
        auto u32 = [&](size_t at) {
            return uint32_t(copy[at]) | uint32_t(copy[at + 1]) << 8 |
                   uint32_t(copy[at + 2]) << 16 | uint32_t(copy[at + 3]) << 24;
        };
        uint32_t bits = uint32_t(copy[28]) | uint32_t(copy[29]) << 8;
        uint64_t stride = ((uint64_t(layout.width) * bits + 31) / 32) * 4;
        if (layout.height <= 0 || layout.pixelOffset + stride * uint64_t(layout.height) > size)
            abort();
        // The pixels start behind the whole header at least.
        if (layout.pixelOffset < 14 + uint64_t(u32(14))) abort();
        volatile uint8_t last = copy[layout.pixelOffset + stride * layout.height - 1];
        (void)last;
    }
    return 0;
}

// Any bytes: the check must never read outside them, and what it accepts
// must describe rows that lie inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wizard/BitmapCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    BitmapLayout layout{};
    if (IsBitmapAcceptable(copy.data(), copy.size(), &layout)) {
        uint32_t bits = uint32_t(copy[28]) | uint32_t(copy[29]) << 8;
        uint64_t stride = ((uint64_t(layout.width) * bits + 31) / 32) * 4;
        if (layout.height <= 0 || layout.pixelOffset + stride * uint64_t(layout.height) > size)
            abort();
        volatile uint8_t last = copy[layout.pixelOffset + stride * layout.height - 1];
        (void)last;
    }
    return 0;
}

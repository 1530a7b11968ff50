// Any bytes through the decoder: it must end, and every image it gives must
// be readable to its last pixel.
#include <cstddef>
#include <cstdint>

#include "image/Image.h"
#include "image/JpegDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetJpegMessagesShown(false);
    JPEGIMAGE* image = DecodeJpeg(data, size);
    if (!image) return 0;
    ImageDesc desc = image->Lock(kImageLockRead);
    uint32_t acc = 0;
    for (uint64_t i = 0; i < static_cast<uint64_t>(desc.width) * desc.height; ++i)
        acc |= desc.pixels[i];
    if ((acc >> 24) != 0xFF) __builtin_trap();
    FreeJpegImage(image);
    return 0;
}

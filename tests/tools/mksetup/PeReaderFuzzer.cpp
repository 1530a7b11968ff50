// The PE reader over any bytes: it must refuse or give resources that lie
// inside the input.
#include <cstdlib>

#include "PeResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PeImage image;
    std::string error;
    if (!ReadPeImage(data, size, &image, &error)) {
        if (error.empty()) abort();
        return 0;
    }
    for (const PeResource& r : image.resources)
        if (uint64_t(r.fileOffset) + r.size > size) abort();
    return 0;
}

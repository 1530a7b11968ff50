/*
 * Grows and frees the item blocks behind XMLArray with the default allocator, in untyped bytes so
 * that each item type shares the same code.
 */
#include "vornXML/XMLArray.h"

#include "vornSys/Allocator.h"

namespace vorn {

bool GrowXmlArray(void** items, uint32_t* capacity, uint32_t needed, size_t itemSize,
                  uint32_t firstCapacity) {
    // Counted in 64 bits so that doubling cannot wrap: capacity 2 with 5 needed goes to 4, then 8.
    uint64_t newCapacity = *capacity ? *capacity : (firstCapacity ? firstCapacity : 1);
    while (newCapacity < needed) newCapacity *= 2;
    // Item counts are 32-bit; a block that cannot be addressed is refused.
    if (newCapacity > UINT32_MAX || newCapacity * itemSize > SIZE_MAX / 2) return false;
    void* block = GetDefaultAllocator()->Alloc(static_cast<size_t>(newCapacity * itemSize), 0);
    if (!block) return false;
    if (*items) {
        memcpy(block, *items, *capacity * itemSize);
        GetDefaultAllocator()->Free(*items);
    }
    *items = block;
    *capacity = static_cast<uint32_t>(newCapacity);
    return true;
}

void FreeXmlArray(void* items) {
    if (items) GetDefaultAllocator()->Free(items);
}

}  // namespace vorn

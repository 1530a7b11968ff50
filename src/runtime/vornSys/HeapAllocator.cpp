// The run-time library's heap behind one header word per block.
#include <cstdlib>
#include <cstring>

#include "vornSys/Allocator.h"
#include "vornSys/ErrorReport.h"
#include "vornSys/Platform.h"

namespace vorn {

namespace {

// Keeps the sums passed to malloc inside 32 bits: the largest, 0x7FFFFFFF + 0x80000, is
// 0x8007FFFF, so a size cannot wrap round to a small block.
const size_t kMaxRequest = 0x7FFFFFFF;
// The distance must fit the header's low 20 bits.
const size_t kMaxAlignment = 0x80000;

// Needs four readable bytes in front of the pointer. memcpy reads them without assuming what type
// the memory was last written as.
uint32_t ReadHeader(const void* user) {
    uint32_t header;
    std::memcpy(&header, static_cast<const uint8_t*>(user) - sizeof(header), sizeof(header));
    return header;
}

void WriteHeader(void* user, uint32_t header) {
    std::memcpy(static_cast<uint8_t*>(user) - sizeof(header), &header, sizeof(header));
}

}  // namespace

CHeapAllocator::CHeapAllocator(const char* name)
    : HeapAllocator(name), headerSize_(0), headerExtraSize_(0), liveBlocks_(0), bytesInUse_(0) {
    // Needs no test of the handle: where there is none, the platform call gets null and does
    // nothing.
    PlatformEnableLowFragmentationHeap(PlatformGetCrtHeapHandle());
}

int CHeapAllocator::GetKind() const {
    return kAllocatorKindHeap;
}
size_t CHeapAllocator::GetAlignment() const {
    return kUserOffset;
}
size_t CHeapAllocator::GetMaxAllocSize() const {
    return kMaxRequest;
}
size_t CHeapAllocator::GetFootprint() {
    return kMaxRequest;
}
void CHeapAllocator::GetStats(AllocStats* stats) {
    if (stats != nullptr) *stats = AllocStats{0, 0, 0, 0};
}
// No record of addresses is kept, so this and the checks below say yes to whatever pointer they
// get. Only the header test in Free and Realloc can turn a foreign block down.
bool CHeapAllocator::OwnsAddress(const void*) {
    return true;
}
bool CHeapAllocator::IsLiveBlock(const void*) {
    return true;
}
bool CHeapAllocator::CheckAll() {
    return true;
}
bool CHeapAllocator::CheckBlock(const void*) {
    return true;
}
// The relaxed load orders nothing else, so the answer may be out of date while other threads
// allocate or free.
bool CHeapAllocator::IsEmpty() {
    return liveBlocks_.load(std::memory_order_relaxed) == 0;
}
void* CHeapAllocator::NextBlock(void*) {
    return nullptr;
}
void* CHeapAllocator::BlockAddress(void* handle) {
    return handle;
}
uint32_t CHeapAllocator::HeapSlot19() {
    return 0x7FFFFFFF;
}
uint32_t CHeapAllocator::HeapSlot20() {
    return 4096;
}
uint32_t CHeapAllocator::HeapSlot21() {
    return 0;
}
uint32_t CHeapAllocator::GetUsedBytes() {
    return bytesInUse_.load(std::memory_order_relaxed);
}
void* CHeapAllocator::AllocRaw(size_t size, int tag) {
    return Alloc(size, tag);
}
void* CHeapAllocator::GetHeapHandle() {
    return PlatformGetCrtHeapHandle();
}

// Gives the size of the whole heap block, including the bytes in front of p. The header is used
// without a check of its magic, so p must be null or a live block of this allocator.
size_t CHeapAllocator::GetBlockSize(const void* p) {
    if (p == nullptr) return 0;
    uint32_t distance = ReadHeader(p) & kDistanceMask;
    return PlatformHeapBlockSize(const_cast<uint8_t*>(static_cast<const uint8_t*>(p)) - distance);
}

// Both allocation paths end here. The distance goes into the header so that Free can find the
// malloc pointer again: a block at 0x1000 with distance 64 gives user 0x1040 and a header at
// 0x103C, and Free subtracts 64. The distance must be at least 4, or the header would land before
// the block.
void* CHeapAllocator::Place(void* block, size_t distance) {
    uint8_t* user = static_cast<uint8_t*>(block) + distance;
    WriteHeader(user, kHeaderMagic | static_cast<uint32_t>(distance));
    // Counted by the heap block's real size so that Free takes off what Alloc added.
    bytesInUse_.fetch_add(static_cast<uint32_t>(PlatformHeapBlockSize(block)),
                          std::memory_order_relaxed);
    liveBlocks_.fetch_add(1, std::memory_order_relaxed);
    return user;
}

void* CHeapAllocator::Alloc(size_t size, int) {
    if (size > kMaxRequest) return nullptr;
    // A size of 0 still asks for kUserOffset bytes, so the caller gets a pointer of its own that
    // must be freed.
    void* block = std::malloc(size + kUserOffset);
    if (block == nullptr) return nullptr;
    return Place(block, kUserOffset);
}

void* CHeapAllocator::AllocAligned(size_t alignment, size_t size, int) {
    if (alignment < 4) alignment = 4;
    // The rounding mask below works only for powers of two.
    if ((alignment & (alignment - 1)) != 0 || alignment > kMaxAlignment || size > kMaxRequest)
        return nullptr;
    void* block = std::malloc(alignment + size);
    if (block == nullptr) return nullptr;
    // First multiple of the alignment at least 4 bytes in: room for the header.
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // With alignment 64, a block at 0x1010 gives user 0x1040, distance 48. A block already
    // aligned, at 0x1000, also gives 0x1040: distance 64, the worst case, which the extra
    // alignment bytes just cover.
    uintptr_t user = (start + 4 + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    return Place(block, user - start);
}

void CHeapAllocator::Free(void* p) {
    if (p == nullptr) return;
    uint32_t header = ReadHeader(p);
    if ((header & kHeaderMagicMask) != kHeaderMagic) {
        // Not one of ours (or overwritten): freeing it would corrupt the heap.
        ErrorReport("Free of %p: not a heap block of '%s'", p, GetName());
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(p) - (header & kDistanceMask);
    // The size has to be asked for before std::free, while the block still exists.
    bytesInUse_.fetch_sub(static_cast<uint32_t>(PlatformHeapBlockSize(block)),
                          std::memory_order_relaxed);
    liveBlocks_.fetch_sub(1, std::memory_order_relaxed);
    WriteHeader(p, 0);  // lets a repeated Free of a stale pointer be caught above
    std::free(block);
}

// On failure the result is null and the old block stays valid, still owned by the caller. A
// newSize of 0 does not free p.
void* CHeapAllocator::Realloc(void* p, size_t newSize) {
    if (p == nullptr) return Alloc(newSize, 0);
    if (newSize > kMaxRequest) return nullptr;
    uint32_t header = ReadHeader(p);
    if ((header & kHeaderMagicMask) != kHeaderMagic) {
        ErrorReport("Realloc of %p: not a heap block of '%s'", p, GetName());
        return nullptr;
    }
    size_t distance = header & kDistanceMask;
    uint8_t* block = static_cast<uint8_t*>(p) - distance;
    if (distance != kUserOffset) {
        // realloc would keep the data at the old distance; move it to a plain block.
        size_t oldSize = PlatformHeapBlockSize(block) - distance;
        // The new block has only the plain alignment; the larger one asked of AllocAligned is not
        // carried over.
        void* fresh = Alloc(newSize, 0);
        if (fresh == nullptr) return nullptr;
        std::memcpy(fresh, p, oldSize < newSize ? oldSize : newSize);
        Free(p);
        return fresh;
    }
    // Read now, because realloc may release the old block.
    uint32_t oldBytes = static_cast<uint32_t>(PlatformHeapBlockSize(block));
    void* grown = std::realloc(block, newSize + kUserOffset);
    if (grown == nullptr) return nullptr;
    // Only the byte count changes: one live block takes the place of another, so liveBlocks_ stays
    // as it is.
    bytesInUse_.fetch_sub(oldBytes, std::memory_order_relaxed);
    bytesInUse_.fetch_add(static_cast<uint32_t>(PlatformHeapBlockSize(grown)),
                          std::memory_order_relaxed);
    uint8_t* user = static_cast<uint8_t*>(grown) + kUserOffset;
    WriteHeader(user, kHeaderMagic | static_cast<uint32_t>(kUserOffset));
    return user;
}

}  // namespace vorn

// Pools of equal-sized blocks: a free list through the blocks' first word,
// chunks taken from the default allocator and kept until the pool goes.
#include <cstring>

#include "vornSys/Allocator.h"
#include "vornSys/Sanitizer.h"

namespace vorn {

namespace {

// Works for any nonzero multiple, not just powers of two: (10, 4) gives 12.
size_t RoundUp(size_t value, size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Comparing with value / 2 keeps p from overflowing. 24 gives 16; 0 gives 1.
size_t LargestPowerOfTwoAtMost(size_t value) {
    size_t p = 1;
    while (p <= value / 2) p *= 2;
    return p;
}

// Largest power of two dividing the size, clamped to [4, maxAlignment].
size_t PoolAlignment(size_t roundedSize, size_t maxAlignment) {
    // Isolates the lowest set bit: 24 gives 8, 48 gives 16. The limit below then caps it.
    size_t alignment = roundedSize & (~roundedSize + 1);
    size_t limit = LargestPowerOfTwoAtMost(maxAlignment < 4 ? 4 : maxAlignment);
    if (alignment == 0 || alignment > limit) alignment = limit;
    return alignment < 4 ? 4 : alignment;
}

// Leaves the link word unpoisoned, so a caller that keeps the block on the free list must poison
// it again.
void* LoadNext(void* block) {
    void* next;
    VORN_UNPOISON(block, sizeof(next));
    std::memcpy(&next, block, sizeof(next));
    return next;
}

}  // namespace

// A block size of 10 becomes 12, with alignment 4 and stride 12. If the first chunk can't be had,
// construction still completes with an empty free list, and Alloc tries to grow later.
FixedAllocator::FixedAllocator(const char* name, size_t blockSize, uint32_t initialBlocks,
                               uint32_t growthBlocks, size_t maxAlignment)
    : Allocator(name),
      chunkRecordSize_(sizeof(Chunk)),
      alignment_(0),
      blockSize_(RoundUp(blockSize == 0 ? 4 : blockSize, 4)),
      stride_(0),
      growthBlocks_(growthBlocks),
      chunks_(nullptr),
      retired_(false),
      freeHead_(nullptr),
      freeCount_(0) {
    alignment_ = PoolAlignment(blockSize_, maxAlignment);
    // A free block holds the next pointer, so it can be no smaller than one.
    stride_ = RoundUp(blockSize_ < sizeof(void*) ? sizeof(void*) : blockSize_, alignment_);
    if (initialBlocks != 0) {
        SpinLockHolder hold(lock_);
        AddChunk(initialBlocks);
    }
}

FixedAllocator::~FixedAllocator() {
    Retire();
}

void FixedAllocator::Retire() {
    SpinLockHolder hold(lock_);
    retired_ = true;
    Allocator* parent = GetGlobals()->defaultAllocator_;
    for (Chunk* c = chunks_; c != nullptr;) {
        // The record lies inside the memory being freed, so the link is read first.
        Chunk* next = c->next;
        VORN_UNPOISON(c->firstBlock, c->blockCount * stride_);
        parent->Free(c);
        c = next;
    }
    chunks_ = nullptr;
    freeHead_ = nullptr;
    freeCount_ = 0;
}

// Alloc doesn't look at retired_, so the pool still hands out blocks after this.
void FixedAllocator::RetireAtExit() {
    SpinLockHolder hold(lock_);
    retired_ = true;
}

bool FixedAllocator::AddChunk(uint32_t blocks) {
    // Dividing the limit by the stride, rather than multiplying blocks, rejects oversized requests
    // without overflow and keeps the chunk within 0x7FFFFFFF bytes.
    if (blocks == 0 || blocks > (0x7FFFFFFF - chunkRecordSize_ - alignment_) / stride_)
        return false;
    // The extra alignment_ bytes leave room to round the first block up. With a 32-byte record and
    // alignment 16, a chunk at 0x1008 has its data at 0x1028 and its first block at 0x1030.
    size_t bytes = chunkRecordSize_ + alignment_ + blocks * stride_;
    SetAllocOrigin("runtime\\vornSys\\FixedAllocator", 193);
    void* mem = GetGlobals()->defaultAllocator_->Alloc(bytes, kTagAlloc);
    if (mem == nullptr) return false;

    Chunk* chunk = static_cast<Chunk*>(mem);
    uintptr_t data = reinterpret_cast<uintptr_t>(mem) + chunkRecordSize_;
    chunk->firstBlock = reinterpret_cast<uint8_t*>(RoundUp(data, alignment_));
    // Includes the alignment padding, so record size plus dataSize is the whole chunk, as
    // GetFootprint relies on.
    chunk->dataSize = bytes - chunkRecordSize_;
    chunk->blockCount = blocks;
    chunk->next = chunks_;
    chunks_ = chunk;

    // Pushed from the last block down, so the chunk's first block is on top.
    for (uint32_t i = blocks; i-- > 0;) {
        uint8_t* block = chunk->firstBlock + i * stride_;
        std::memcpy(block, &freeHead_, sizeof(freeHead_));
        freeHead_ = block;
    }
    freeCount_ += blocks;
    // Poisoned only after the links are written, since writing them touches the blocks.
    VORN_POISON(chunk->firstBlock, blocks * stride_);
    return true;
}

// A smaller request, even 0 bytes, still takes a whole block. Null means the size is too large, or
// the list is empty and the pool may not or cannot grow.
void* FixedAllocator::Alloc(size_t size, int) {
    if (size > blockSize_) return nullptr;
    SpinLockHolder hold(lock_);
    if (freeHead_ == nullptr && (growthBlocks_ == 0 || !AddChunk(growthBlocks_))) return nullptr;
    void* block = freeHead_;
    freeHead_ = LoadNext(block);
    --freeCount_;
    // LoadNext opened only the link word; this opens the full stride for the caller.
    VORN_UNPOISON(block, stride_);
    return block;
}

// The pointer must be the start of a live block from this pool, as the block is linked in
// unchecked. It goes on top of the list, so the next Alloc returns it first.
void FixedAllocator::Free(void* p) {
    if (p == nullptr) return;
    SpinLockHolder hold(lock_);
    // A retired pool's chunks are gone: nothing to return the block to.
    if (retired_) return;
    std::memcpy(p, &freeHead_, sizeof(freeHead_));
    freeHead_ = p;
    ++freeCount_;
    VORN_POISON(p, stride_);
}

// True for any address within the block area, including free blocks and the middle of a block.
bool FixedAllocator::OwnsLocked(const void* p) const {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    for (const Chunk* c = chunks_; c != nullptr; c = c->next) {
        if (q >= c->firstBlock && q < c->firstBlock + c->blockCount * stride_) return true;
    }
    return false;
}

bool FixedAllocator::OwnsAddress(const void* p) {
    SpinLockHolder hold(lock_);
    return OwnsLocked(p);
}

// Live means inside a chunk, exactly at a block start and not on the free list. With stride 16,
// offset 24 leaves remainder 8 and is refused. The walk takes time proportional to the number of
// free blocks.
bool FixedAllocator::IsLiveBlock(const void* p) {
    SpinLockHolder hold(lock_);
    const uint8_t* q = static_cast<const uint8_t*>(p);
    const Chunk* owner = nullptr;
    for (const Chunk* c = chunks_; c != nullptr && owner == nullptr; c = c->next) {
        if (q >= c->firstBlock && q < c->firstBlock + c->blockCount * stride_) owner = c;
    }
    if (owner == nullptr || (q - owner->firstBlock) % stride_ != 0) return false;
    for (void* f = freeHead_; f != nullptr;) {
        if (f == p) return false;
        void* next = LoadNext(f);
        // Restores the poison LoadNext lifted, as the block stays free.
        VORN_POISON(f, stride_);
        f = next;
    }
    return true;
}

size_t FixedAllocator::GetFootprint() {
    SpinLockHolder hold(lock_);
    size_t total = 0;
    for (const Chunk* c = chunks_; c != nullptr; c = c->next)
        total += chunkRecordSize_ + c->dataSize;
    return total;
}

void FixedAllocator::GetStats(AllocStats* stats) {
    if (stats == nullptr) return;
    SpinLockHolder hold(lock_);
    AllocStats s = {0, 0, 0, 0};
    for (const Chunk* c = chunks_; c != nullptr; c = c->next) {
        // Comes to alignment_ per chunk, the padding added in AddChunk. Header bytes stay 0
        // because blocks carry no header.
        s.slackBytes += static_cast<uint32_t>(c->dataSize - c->blockCount * stride_);
        s.bookkeepingBytes += chunkRecordSize_;
    }
    *stats = s;
}

// Tests for chunks, not live blocks: a pool whose blocks have all been freed still reports false.
bool FixedAllocator::IsEmpty() {
    SpinLockHolder hold(lock_);
    return chunks_ == nullptr;
}

uint32_t FixedAllocator::GetFreeCount() {
    SpinLockHolder hold(lock_);
    return freeCount_;
}

int FixedAllocator::GetKind() const {
    return kAllocatorKindFixed;
}
size_t FixedAllocator::GetAlignment() const {
    return alignment_;
}
size_t FixedAllocator::GetMaxAllocSize() const {
    return blockSize_;
}
// The size after rounding to a multiple of 4, without the stride's padding; the address is
// ignored.
size_t FixedAllocator::GetBlockSize(const void*) {
    return blockSize_;
}
void* FixedAllocator::NextBlock(void*) {
    return nullptr;
}
void* FixedAllocator::BlockAddress(void* handle) {
    return handle;
}

}  // namespace vorn

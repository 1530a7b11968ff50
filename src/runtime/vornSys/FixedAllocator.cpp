// Pools of equal-sized blocks: a free list through the blocks' first word,
// chunks taken from the default allocator and kept until the pool goes.
#include <cstring>

#include "vornSys/Allocator.h"
#include "vornSys/Sanitizer.h"

namespace vorn {

namespace {

size_t RoundUp(size_t value, size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

size_t LargestPowerOfTwoAtMost(size_t value) {
    size_t p = 1;
    while (p <= value / 2) p *= 2;
    return p;
}

// Largest power of two dividing the size, clamped to [4, maxAlignment].
size_t PoolAlignment(size_t roundedSize, size_t maxAlignment) {
    size_t alignment = roundedSize & (~roundedSize + 1);
    size_t limit = LargestPowerOfTwoAtMost(maxAlignment < 4 ? 4 : maxAlignment);
    if (alignment == 0 || alignment > limit) alignment = limit;
    return alignment < 4 ? 4 : alignment;
}

void* LoadNext(void* block) {
    void* next;
    VORN_UNPOISON(block, sizeof(next));
    std::memcpy(&next, block, sizeof(next));
    return next;
}

}  // namespace

FixedAllocator::FixedAllocator(const char* name, size_t blockSize, uint32_t initialBlocks,
                               uint32_t growthBlocks, size_t maxAlignment)
    : Allocator(name),
      m_chunkRecordSize(sizeof(Chunk)),
      m_alignment(0),
      m_blockSize(RoundUp(blockSize == 0 ? 4 : blockSize, 4)),
      m_stride(0),
      m_growthBlocks(growthBlocks),
      m_chunks(nullptr),
      m_retired(false),
      m_freeHead(nullptr),
      m_freeCount(0) {
    m_alignment = PoolAlignment(m_blockSize, maxAlignment);
    // A free block holds the next pointer, so it can be no smaller than one.
    m_stride = RoundUp(m_blockSize < sizeof(void*) ? sizeof(void*) : m_blockSize, m_alignment);
    if (initialBlocks != 0) {
        SpinLockHolder hold(m_lock);
        AddChunk(initialBlocks);
    }
}

FixedAllocator::~FixedAllocator() {
    Retire();
}

void FixedAllocator::Retire() {
    SpinLockHolder hold(m_lock);
    m_retired = true;
    Allocator* parent = GetGlobals()->m_defaultAllocator;
    for (Chunk* c = m_chunks; c != nullptr;) {
        Chunk* next = c->next;
        VORN_UNPOISON(c->firstBlock, c->blockCount * m_stride);
        parent->Free(c);
        c = next;
    }
    m_chunks = nullptr;
    m_freeHead = nullptr;
    m_freeCount = 0;
}

void FixedAllocator::RetireAtExit() {
    SpinLockHolder hold(m_lock);
    m_retired = true;
}

bool FixedAllocator::AddChunk(uint32_t blocks) {
    if (blocks == 0 || blocks > (0x7FFFFFFF - m_chunkRecordSize - m_alignment) / m_stride)
        return false;
    size_t bytes = m_chunkRecordSize + m_alignment + blocks * m_stride;
    SetAllocOrigin("runtime\\vornSys\\FixedAllocator", 193);
    void* mem = GetGlobals()->m_defaultAllocator->Alloc(bytes, kTagAlloc);
    if (mem == nullptr) return false;

    Chunk* chunk = static_cast<Chunk*>(mem);
    uintptr_t data = reinterpret_cast<uintptr_t>(mem) + m_chunkRecordSize;
    chunk->firstBlock = reinterpret_cast<uint8_t*>(RoundUp(data, m_alignment));
    chunk->dataSize = bytes - m_chunkRecordSize;
    chunk->blockCount = blocks;
    chunk->next = m_chunks;
    m_chunks = chunk;

    // Pushed from the last block down, so the chunk's first block is on top.
    for (uint32_t i = blocks; i-- > 0;) {
        uint8_t* block = chunk->firstBlock + i * m_stride;
        std::memcpy(block, &m_freeHead, sizeof(m_freeHead));
        m_freeHead = block;
    }
    m_freeCount += blocks;
    VORN_POISON(chunk->firstBlock, blocks * m_stride);
    return true;
}

void* FixedAllocator::Alloc(size_t size, int) {
    if (size > m_blockSize) return nullptr;
    SpinLockHolder hold(m_lock);
    if (m_freeHead == nullptr && (m_growthBlocks == 0 || !AddChunk(m_growthBlocks))) return nullptr;
    void* block = m_freeHead;
    m_freeHead = LoadNext(block);
    --m_freeCount;
    VORN_UNPOISON(block, m_stride);
    return block;
}

void FixedAllocator::Free(void* p) {
    if (p == nullptr) return;
    SpinLockHolder hold(m_lock);
    // A retired pool's chunks are gone: nothing to return the block to.
    if (m_retired) return;
    std::memcpy(p, &m_freeHead, sizeof(m_freeHead));
    m_freeHead = p;
    ++m_freeCount;
    VORN_POISON(p, m_stride);
}

bool FixedAllocator::OwnsLocked(const void* p) const {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    for (const Chunk* c = m_chunks; c != nullptr; c = c->next) {
        if (q >= c->firstBlock && q < c->firstBlock + c->blockCount * m_stride) return true;
    }
    return false;
}

bool FixedAllocator::OwnsAddress(const void* p) {
    SpinLockHolder hold(m_lock);
    return OwnsLocked(p);
}

bool FixedAllocator::IsLiveBlock(const void* p) {
    SpinLockHolder hold(m_lock);
    const uint8_t* q = static_cast<const uint8_t*>(p);
    const Chunk* owner = nullptr;
    for (const Chunk* c = m_chunks; c != nullptr && owner == nullptr; c = c->next) {
        if (q >= c->firstBlock && q < c->firstBlock + c->blockCount * m_stride) owner = c;
    }
    if (owner == nullptr || (q - owner->firstBlock) % m_stride != 0) return false;
    for (void* f = m_freeHead; f != nullptr;) {
        if (f == p) return false;
        void* next = LoadNext(f);
        VORN_POISON(f, m_stride);
        f = next;
    }
    return true;
}

size_t FixedAllocator::GetFootprint() {
    SpinLockHolder hold(m_lock);
    size_t total = 0;
    for (const Chunk* c = m_chunks; c != nullptr; c = c->next)
        total += m_chunkRecordSize + c->dataSize;
    return total;
}

void FixedAllocator::GetStats(AllocStats* stats) {
    if (stats == nullptr) return;
    SpinLockHolder hold(m_lock);
    AllocStats s = {0, 0, 0, 0};
    for (const Chunk* c = m_chunks; c != nullptr; c = c->next) {
        s.slackBytes += static_cast<uint32_t>(c->dataSize - c->blockCount * m_stride);
        s.bookkeepingBytes += m_chunkRecordSize;
    }
    *stats = s;
}

bool FixedAllocator::IsEmpty() {
    SpinLockHolder hold(m_lock);
    return m_chunks == nullptr;
}

uint32_t FixedAllocator::GetFreeCount() {
    SpinLockHolder hold(m_lock);
    return m_freeCount;
}

int FixedAllocator::GetKind() const {
    return kAllocatorKindFixed;
}
size_t FixedAllocator::GetAlignment() const {
    return m_alignment;
}
size_t FixedAllocator::GetMaxAllocSize() const {
    return m_blockSize;
}
size_t FixedAllocator::GetBlockSize(const void*) {
    return m_blockSize;
}
void* FixedAllocator::NextBlock(void*) {
    return nullptr;
}
void* FixedAllocator::BlockAddress(void* handle) {
    return handle;
}

}  // namespace vorn

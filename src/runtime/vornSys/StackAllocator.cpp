// Bump allocation over chunks of the default allocator.
#include "vornSys/Allocator.h"

namespace vorn {

namespace {

size_t RoundUp(size_t value, size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

const size_t kMaxRequest = 0x7FFFFFFF;

}  // namespace

StackAllocator::StackAllocator(const char* name, size_t alignment, size_t initialSize,
                               size_t growthSize)
    : Allocator(name),
      m_alignment(alignment < 4 ? 4 : alignment),
      m_initialSize(initialSize),
      m_growthSize(growthSize),
      m_chunkRecordSize(sizeof(Chunk)),
      m_chunks(nullptr) {}

StackAllocator::~StackAllocator() {
    Allocator* parent = GetGlobals()->m_defaultAllocator;
    for (Chunk* c = m_chunks; c != nullptr;) {
        Chunk* next = NextOf(c);
        if ((c->next & kChunkOwned) != 0) parent->Free(c);
        c = next;
    }
    m_chunks = nullptr;
}

void* StackAllocator::Alloc(size_t size, int) {
    if (size == 0) size = 1;
    if (size > GetMaxAllocSize()) return nullptr;
    size_t raised = RoundUp(size, m_alignment);
    if (m_chunks == nullptr || m_chunks->left < raised) {
        size_t want = (m_chunks == nullptr && m_initialSize != 0) ? m_initialSize : m_growthSize;
        if (want == 0) return nullptr;
        if (want < raised) want = raised;
        if (want > kMaxRequest - m_chunkRecordSize - m_alignment) return nullptr;
        void* mem = GetGlobals()->m_defaultAllocator->Alloc(m_chunkRecordSize + m_alignment + want,
                                                            kTagAlloc);
        if (mem == nullptr) return nullptr;
        Chunk* chunk = static_cast<Chunk*>(mem);
        chunk->next = reinterpret_cast<uintptr_t>(m_chunks) | kChunkOwned;
        chunk->data = reinterpret_cast<uint8_t*>(
            RoundUp(reinterpret_cast<uintptr_t>(mem) + m_chunkRecordSize, m_alignment));
        chunk->fill = chunk->data;
        chunk->left = want;
        m_chunks = chunk;
    }
    uint8_t* p = m_chunks->fill;
    m_chunks->fill += raised;
    m_chunks->left -= raised;
    return p;
}

void StackAllocator::Free(void*) {}

bool StackAllocator::OwnsAddress(const void* p) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    for (const Chunk* c = m_chunks; c != nullptr; c = NextOf(c)) {
        if (q >= c->data && q < c->fill + c->left) return true;
    }
    return false;
}

bool StackAllocator::IsLiveBlock(const void* p) {
    for (void* h = NextBlock(nullptr); h != nullptr; h = NextBlock(h)) {
        if (BlockAddress(h) == p) return true;
    }
    return false;
}

size_t StackAllocator::GetFootprint() {
    size_t total = 0;
    for (const Chunk* c = m_chunks; c != nullptr; c = NextOf(c)) {
        total += m_chunkRecordSize + m_alignment + static_cast<size_t>(c->fill - c->data) + c->left;
    }
    return total;
}

void StackAllocator::GetStats(AllocStats* stats) {
    if (stats == nullptr) return;
    AllocStats s = {0, 0, 0, 0};
    for (const Chunk* c = m_chunks; c != nullptr; c = NextOf(c)) {
        s.slackBytes += static_cast<uint32_t>(c->left);
        s.bookkeepingBytes += m_chunkRecordSize;
    }
    *stats = s;
}

bool StackAllocator::IsEmpty() {
    return m_chunks == nullptr || m_chunks->fill == m_chunks->data;
}

int StackAllocator::GetKind() const {
    return kAllocatorKindStack;
}
size_t StackAllocator::GetAlignment() const {
    return m_alignment;
}
size_t StackAllocator::GetMaxAllocSize() const {
    return kMaxRequest - m_chunkRecordSize;
}
size_t StackAllocator::GetBlockSize(const void*) {
    return 0;
}
void* StackAllocator::NextBlock(void*) {
    return nullptr;
}
void* StackAllocator::BlockAddress(void* handle) {
    return handle;
}

}  // namespace vorn

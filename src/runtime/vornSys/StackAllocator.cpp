// Bump allocation over chunks of the default allocator.
#include "vornSys/Allocator.h"

namespace vorn {

namespace {

// The division also works for multiples that are not powers of two: 13 with multiple 8 gives 20 /
// 8 * 8 = 16. A multiple of 0 would divide by zero.
size_t RoundUp(size_t value, size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

const size_t kMaxRequest = 0x7FFFFFFF;

}  // namespace

StackAllocator::StackAllocator(const char* name, size_t alignment, size_t initialSize,
                               size_t growthSize)
    : Allocator(name),
      alignment_(alignment < 4 ? 4 : alignment),
      initialSize_(initialSize),
      growthSize_(growthSize),
      chunkRecordSize_(sizeof(Chunk)),
      chunks_(nullptr) {}

StackAllocator::~StackAllocator() {
    Allocator* parent = GetGlobals()->defaultAllocator_;
    for (Chunk* c = chunks_; c != nullptr;) {
        // The link lies inside the block about to be freed, so it is read first.
        Chunk* next = NextOf(c);
        if ((c->next & kChunkOwned) != 0) parent->Free(c);
        c = next;
    }
    chunks_ = nullptr;
}

void* StackAllocator::Alloc(size_t size, int) {
    if (size == 0) size = 1;
    if (size > GetMaxAllocSize()) return nullptr;
    size_t raised = RoundUp(size, alignment_);
    // Only the newest chunk serves requests; when one does not fit, the rest of that chunk stays
    // unused.
    if (chunks_ == nullptr || chunks_->left < raised) {
        // initialSize_ applies to the first chunk alone. With a growth size of 0 the allocator
        // stops once that chunk is used up.
        size_t want = (chunks_ == nullptr && initialSize_ != 0) ? initialSize_ : growthSize_;
        if (want == 0) return nullptr;
        if (want < raised) want = raised;
        // Subtracting on this side keeps the sum requested below from wrapping or passing
        // kMaxRequest.
        if (want > kMaxRequest - chunkRecordSize_ - alignment_) return nullptr;
        void* mem =
            GetGlobals()->defaultAllocator_->Alloc(chunkRecordSize_ + alignment_ + want, kTagAlloc);
        if (mem == nullptr) return nullptr;
        Chunk* chunk = static_cast<Chunk*>(mem);
        chunk->next = reinterpret_cast<uintptr_t>(chunks_) | kChunkOwned;
        // The extra alignment_ bytes in the request pay for this step: a record ending at 0x1014
        // with alignment 16 moves data to 0x1020, and want bytes still follow.
        chunk->data = reinterpret_cast<uint8_t*>(
            RoundUp(reinterpret_cast<uintptr_t>(mem) + chunkRecordSize_, alignment_));
        chunk->fill = chunk->data;
        chunk->left = want;
        chunks_ = chunk;
    }
    uint8_t* p = chunks_->fill;
    chunks_->fill += raised;
    chunks_->left -= raised;
    return p;
}

void StackAllocator::Free(void*) {}

bool StackAllocator::OwnsAddress(const void* p) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    for (const Chunk* c = chunks_; c != nullptr; c = NextOf(c)) {
        // Alloc moves fill up and left down by the same amount, so fill + left stays the chunk's
        // end. Space not yet handed out therefore counts as owned too.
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
    for (const Chunk* c = chunks_; c != nullptr; c = NextOf(c)) {
        total += chunkRecordSize_ + alignment_ + static_cast<size_t>(c->fill - c->data) + c->left;
    }
    return total;
}

void StackAllocator::GetStats(AllocStats* stats) {
    if (stats == nullptr) return;
    AllocStats s = {0, 0, 0, 0};
    for (const Chunk* c = chunks_; c != nullptr; c = NextOf(c)) {
        s.slackBytes += static_cast<uint32_t>(c->left);
        s.bookkeepingBytes += chunkRecordSize_;
    }
    *stats = s;
}

bool StackAllocator::IsEmpty() {
    // Free returns nothing to the chunk, so one successful Alloc makes this false for good.
    return chunks_ == nullptr || chunks_->fill == chunks_->data;
}

int StackAllocator::GetKind() const {
    return kAllocatorKindStack;
}
size_t StackAllocator::GetAlignment() const {
    return alignment_;
}
size_t StackAllocator::GetMaxAllocSize() const {
    return kMaxRequest - chunkRecordSize_;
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

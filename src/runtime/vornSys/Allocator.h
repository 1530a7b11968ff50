// The allocator family behind every allocation of the program, global
// operator new/delete included. Failed allocations give null, never throw.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vornSys/SpinLock.h"

namespace vorn {

class AllocGlobals;
class FixedAllocator;
class StackAllocator;

// Well-known tag numbers; registered ones start at kFirstFreeTag.
enum : int {
    kTagMisc = 0,
    kTagDebug = 1,
    kTagContainer = 2,
    kFirstFreeTag = 3,
    kTagAlloc = 255,  // memory allocators take for their own chunks
};

enum AllocatorKind : int {
    kAllocatorKindHeap = 1,
    kAllocatorKindFixed = 3,
    kAllocatorKindStack = 4,
};

// Filled by GetStats.
struct AllocStats {
    uint32_t reserved;          // always 0
    uint32_t headerBytes;       // per-block header bytes
    uint32_t slackBytes;        // chunk bytes not occupied by blocks
    uint32_t bookkeepingBytes;  // chunk records and the like
};
static_assert(sizeof(AllocStats) == 16, "the stats record is 16 bytes");

// Abstract allocator. The virtual operations are declared in their fixed
// slot order; do not reorder them.
class Allocator {
public:
    explicit Allocator(const char* name);
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    virtual ~Allocator();                            // slot 0
    virtual int GetKind() const = 0;                 // slot 1
    virtual size_t GetAlignment() const = 0;         // slot 2
    virtual size_t GetMaxAllocSize() const = 0;      // slot 3
    virtual size_t GetFootprint() = 0;               // slot 4
    virtual void GetStats(AllocStats* stats) = 0;    // slot 5
    virtual bool OwnsAddress(const void* p) = 0;     // slot 6
    virtual bool IsLiveBlock(const void* p) = 0;     // slot 7
    virtual bool ContainsAddress(const void* p);     // slot 8
    virtual size_t GetBlockSize(const void* p) = 0;  // slot 9
    virtual bool CheckAll();                         // slot 10
    virtual bool CheckBlock(const void* p);          // slot 11
    virtual void ReportLeaks();                      // slot 12
    virtual void* Alloc(size_t size, int tag) = 0;   // slot 13
    virtual void Free(void* p) = 0;                  // slot 14
    virtual bool IsEmpty() = 0;                      // slot 15
    virtual void* NextBlock(void* handle) = 0;       // slot 16
    virtual void* BlockAddress(void* handle) = 0;    // slot 17
    virtual void SummarizeLeaks();                   // slot 18

    const char* GetName() const { return name_; }
    void SetName(const char* name) { name_ = name; }
    Allocator* GetNextAllocator() const { return next_; }

protected:
    AllocGlobals* GetGlobals() const { return globals_; }

public:
    // Allocators live in the static arena (placement new) or on the stack; the
    // deleting destructor hands the object back to the default allocator.
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete(void* p) noexcept;

private:
    const char* name_;
    Allocator* next_;
    Allocator* prev_;
    AllocGlobals* globals_;
};

// General-purpose heap: adds slots 19 to 29.
class HeapAllocator : public Allocator {
public:
    explicit HeapAllocator(const char* name) : Allocator(name) {}

    virtual uint32_t HeapSlot19() = 0;                                       // slot 19
    virtual uint32_t HeapSlot20() = 0;                                       // slot 20
    virtual uint32_t HeapSlot21() = 0;                                       // slot 21
    virtual uint32_t GetUsedBytes() = 0;                                     // slot 22
    virtual void* AllocRaw(size_t size, int tag);                            // slot 23
    virtual void* AllocAligned(size_t alignment, size_t size, int tag) = 0;  // slot 24
    virtual void* Realloc(void* p, size_t newSize) = 0;                      // slot 25
    virtual uint32_t HeapSlot26();                                           // slot 26
    virtual void HeapSlot27(uintptr_t, uintptr_t);                           // slot 27
    virtual void HeapSlot28(uintptr_t);                                      // slot 28
    virtual void HeapSlot29();                                               // slot 29
};

// The run-time library's heap (malloc/free/realloc). Each block carries one
// header word just before the user address: 0xFEA in the top 12 bits, the
// distance from the start of the heap block in the low 20 bits.
class CHeapAllocator : public HeapAllocator {
public:
    // Distance of the user address of a plain Alloc from the heap block start.
    // 4 on the 32-bit target; 16 on 64-bit hosts so that new'd objects keep
    // the alignment the compiler assumes there.
    static constexpr size_t kUserOffset = sizeof(void*) == 4 ? 4 : 16;
    static constexpr uint32_t kHeaderMagic = 0xFEA00000u;
    static constexpr uint32_t kHeaderMagicMask = 0xFFF00000u;
    static constexpr uint32_t kDistanceMask = 0x000FFFFFu;

    explicit CHeapAllocator(const char* name);

    int GetKind() const override;
    size_t GetAlignment() const override;
    size_t GetMaxAllocSize() const override;
    size_t GetFootprint() override;
    void GetStats(AllocStats* stats) override;
    bool OwnsAddress(const void* p) override;
    bool IsLiveBlock(const void* p) override;
    size_t GetBlockSize(const void* p) override;
    bool CheckAll() override;
    bool CheckBlock(const void* p) override;
    void* Alloc(size_t size, int tag) override;
    void Free(void* p) override;
    bool IsEmpty() override;
    void* NextBlock(void* handle) override;
    void* BlockAddress(void* handle) override;

    uint32_t HeapSlot19() override;
    uint32_t HeapSlot20() override;
    uint32_t HeapSlot21() override;
    uint32_t GetUsedBytes() override;
    void* AllocRaw(size_t size, int tag) override;
    void* AllocAligned(size_t alignment, size_t size, int tag) override;
    void* Realloc(void* p, size_t newSize) override;
    virtual void* GetHeapHandle();  // slot 30

    int32_t GetLiveBlockCount() const { return liveBlocks_.load(std::memory_order_relaxed); }

private:
    void* Place(void* block, size_t distance);

    uint32_t headerSize_;
    uint32_t headerExtraSize_;
    // Counters are shared by both threads; relaxed atomics keep them exact
    // without a lock.
    std::atomic<int32_t> liveBlocks_;
    std::atomic<uint32_t> bytesInUse_;
};

// Pool of equal-sized blocks carved from chunks of the default allocator.
// Every operation runs under the pool's own spin lock.
class FixedAllocator : public Allocator {
public:
    // growthBlocks 0 makes a pool that never grows past its first chunk.
    FixedAllocator(const char* name, size_t blockSize, uint32_t initialBlocks,
                   uint32_t growthBlocks, size_t maxAlignment);
    ~FixedAllocator() override;

    int GetKind() const override;
    size_t GetAlignment() const override;
    size_t GetMaxAllocSize() const override;
    size_t GetFootprint() override;
    void GetStats(AllocStats* stats) override;
    bool OwnsAddress(const void* p) override;
    bool IsLiveBlock(const void* p) override;
    size_t GetBlockSize(const void* p) override;
    void* Alloc(size_t size, int tag) override;
    void Free(void* p) override;
    bool IsEmpty() override;
    void* NextBlock(void* handle) override;
    void* BlockAddress(void* handle) override;

    uint32_t GetFreeCount();
    size_t GetStride() const { return stride_; }

    // Frees every chunk; later frees are ignored, later allocations take
    // new chunks. Used by the destructor.
    void Retire();
    // The exit clean-up: later frees are ignored, but the chunks stay, as
    // static objects destroyed after it may still hold blocks in them and
    // the process is ending anyway.
    void RetireAtExit();

private:
    struct Chunk {
        Chunk* next;
        size_t dataSize;
        uint8_t* firstBlock;
        uint32_t blockCount;
    };

    bool AddChunk(uint32_t blocks);  // caller holds the lock
    bool OwnsLocked(const void* p) const;

    uint32_t chunkRecordSize_;
    size_t alignment_;
    size_t blockSize_;
    size_t stride_;
    uint32_t growthBlocks_;
    Chunk* chunks_;
    bool retired_;
    void* freeHead_;
    uint32_t freeCount_;
    SpinLock lock_;
};

// Bump allocator over chunks; memory comes back only with the allocator.
class StackAllocator : public Allocator {
public:
    StackAllocator(const char* name, size_t alignment, size_t initialSize, size_t growthSize);
    ~StackAllocator() override;

    int GetKind() const override;
    size_t GetAlignment() const override;
    size_t GetMaxAllocSize() const override;
    size_t GetFootprint() override;
    void GetStats(AllocStats* stats) override;
    bool OwnsAddress(const void* p) override;
    bool IsLiveBlock(const void* p) override;
    size_t GetBlockSize(const void* p) override;
    void* Alloc(size_t size, int tag) override;
    void Free(void* p) override;
    bool IsEmpty() override;
    void* NextBlock(void* handle) override;
    void* BlockAddress(void* handle) override;

private:
    struct Chunk {
        uintptr_t next;  // next chunk; low two bits are flags
        uint8_t* fill;
        size_t left;
        uint8_t* data;
    };
    enum : uintptr_t { kChunkOwned = 1, kChunkFlagMask = 3 };

    static Chunk* NextOf(const Chunk* c) {
        return reinterpret_cast<Chunk*>(c->next & ~uintptr_t(kChunkFlagMask));
    }

    size_t alignment_;
    size_t initialSize_;
    size_t growthSize_;
    uint32_t chunkRecordSize_;
    Chunk* chunks_;  // top first
};

// Process-wide settings object: owns the allocator list, the pools, the tag
// names and the static arena the allocator objects are carved from.
class AllocGlobals {
public:
    enum : uint32_t {
        kPoolSlots = 16,
        kTagCount = 256,
        kArenaSize = 65536,
        kFileNameSlots = 1024,
        kLeakSlots = 100
    };
    enum : uint32_t { kPoolMaxAlignment = 16, kPoolChunkBytes = 1048560 };

    struct PoolRecord {
        uint32_t blockSize;
        uint32_t initialBlocks;
        uint32_t growthBlocks;
        uint32_t maxAlignment;
    };
    struct LeakEntry {
        const char* file;
        uint32_t line;
        uint32_t tag;
        uint32_t blocks;
        uint32_t bytes;
    };

    AllocGlobals();
    AllocGlobals(const AllocGlobals&) = delete;
    AllocGlobals& operator=(const AllocGlobals&) = delete;
    virtual ~AllocGlobals();

    virtual FixedAllocator* CreateFixedAllocator(size_t blockSize, uint32_t initialBlocks,
                                                 uint32_t growthBlocks, size_t maxAlignment);

    // Carves bytes from the static arena; null once it is full. Never freed.
    void* ArenaAlloc(size_t size);
    void* ArenaAllocLocked(size_t size);  // caller holds arenaLock_
    size_t GetArenaUsed() const { return arenaFill_; }

    uint32_t structSize_;
    uint32_t settings_;  // block-header options; all off
    uint32_t allocCounter_;
    uint32_t breakAllocNumber_;
    int breakTag_;
    const char* breakFile_;
    uint32_t breakSizeMin_;
    uint32_t breakSizeMax_;
    uint32_t breakHits_;
    std::atomic<const char*> originFile_;
    std::atomic<int> originLine_;
    void* originStack_;
    Allocator* allocators_;
    Allocator* defaultAllocator_;
    HeapAllocator* heapAllocator_;
    StackAllocator* stackAllocator_;
    FixedAllocator* pools_[kPoolSlots];
    const char* poolNames_[kPoolSlots];
    int nextTag_;
    const char* tagNames_[kTagCount];
    SpinLock arenaLock_;  // arena, tags and on-demand pools
    SpinLock listLock_;   // the allocator list
    alignas(16) uint8_t arena_[kArenaSize];
    size_t arenaFill_;
    const char* fileNames_[kFileNameSlots];
    LeakEntry leaks_[kLeakSlots];
    PoolRecord poolTable_[kPoolSlots];
};

// --- entry points; each initialises the library on first use ---

Allocator* GetDefaultAllocator();
HeapAllocator* GetHeapAllocator();
StackAllocator* GetStackAllocator();
// The pool for that size (sizes below 8 use the 8-byte pool), or the default
// allocator for sizes above 64.
Allocator* GetFixedAllocator(size_t size);
AllocGlobals* GetAllocGlobals();

int RegisterTag(const char* name);
void SetTagName(int tag, const char* name);
const char* GetTagName(int tag);
void SetAllocOrigin(const char* file, int line);

FixedAllocator* CreateFixedAllocator(size_t blockSize, uint32_t initialBlocks,
                                     uint32_t growthBlocks, size_t maxAlignment);
StackAllocator* CreateStackAllocator(size_t initialSize, size_t growthSize);

// Tags the runtime library itself uses.
int GetOptionsTag();
int GetTraceLogTag();

// Checks a settings object against this build's layout; raises the error
// report on a mismatch. Returns whether it matched.
bool CheckAllocGlobals(const AllocGlobals* globals);

}  // namespace vorn

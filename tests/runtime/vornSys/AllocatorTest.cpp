/*
 * Exercises the allocation library from several sides: the shared heap, fixed-block pools and
 * stack allocators, operator new on top of them, and the tag table and settings arena behind them.
 * The heap and the standard pools are shared by the whole process, so tests note the live counts
 * first and compare differences, never absolute numbers. Pools built inside a test have known
 * chunk sizes, which makes exact free counts possible. Any test that leaves a heap block behind
 * must therefore do so before its count is taken, or give the block back.
 */
#include "vornSys/Allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vorn;

namespace {

// The cast is unchecked and relies on the heap allocator really being a CHeapAllocator; it gives
// the tests the counters and header constants of that class.
CHeapAllocator* Heap() {
    return static_cast<CHeapAllocator*>(GetHeapAllocator());
}

bool IsAligned(const void* p, size_t alignment) {
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Through a volatile pointer so the compiler cannot assume new never fails.
void* (*volatile g_plainNew)(size_t) = &::operator new;
void* (*volatile g_arrayNew)(size_t) = &::operator new[];

}  // namespace

TEST(Allocator, StandardAllocatorsAreMadeOnFirstUse) {
    Allocator* def = GetDefaultAllocator();
    ASSERT_NE(def, nullptr);
    // The same object, not merely the same kind. Tests that count heap blocks rely on this to see
    // what the default allocator hands out.
    EXPECT_EQ(def, GetHeapAllocator());
    EXPECT_STREQ(def->GetName(), "Heap");
    EXPECT_EQ(def->GetKind(), kAllocatorKindHeap);
    ASSERT_NE(GetStackAllocator(), nullptr);
    EXPECT_STREQ(GetStackAllocator()->GetName(), "Stack");
    EXPECT_EQ(GetStackAllocator()->GetKind(), kAllocatorKindStack);

    // Every standard allocator is on the settings object's list.
    std::set<std::string> names;
    // Walks the linked list that the settings object heads. The names go into a set, so the check
    // below tells present from absent but does not notice duplicates.
    for (Allocator* a = GetAllocGlobals()->allocators_; a != nullptr; a = a->GetNextAllocator())
        names.insert(a->GetName());
    for (const char* n : {"Heap", "Stack", "FixedBlock(8)", "FixedBlock(36)", "FixedBlock(64)"})
        EXPECT_EQ(names.count(n), 1u) << n;
}

TEST(Allocator, FixedAllocatorChoiceBySize) {
    struct Case {
        size_t size;
        const char* pool;  // null: the default allocator
    };
    // A request goes to the smallest pool that holds it, at the edges of the range too: 9 bytes go
    // to the 12-byte pool and 61 to the 64-byte one. Zero is served by the smallest pool, and from
    // 65 bytes on the default allocator takes over.
    const Case cases[] = {{0, "FixedBlock(8)"},   {1, "FixedBlock(8)"},   {8, "FixedBlock(8)"},
                          {9, "FixedBlock(12)"},  {12, "FixedBlock(12)"}, {13, "FixedBlock(16)"},
                          {61, "FixedBlock(64)"}, {64, "FixedBlock(64)"}, {65, nullptr},
                          {4096, nullptr}};
    for (const Case& c : cases) {
        Allocator* a = GetFixedAllocator(c.size);
        ASSERT_NE(a, nullptr) << c.size;
        if (c.pool == nullptr) {
            EXPECT_EQ(a, GetDefaultAllocator()) << c.size;
        } else {
            EXPECT_STREQ(a->GetName(), c.pool) << c.size;
            EXPECT_EQ(a->GetKind(), kAllocatorKindFixed);
            EXPECT_GE(a->GetMaxAllocSize(), c.size);
        }
    }
}

TEST(Allocator, PoolAlignmentFollowsBlockSize) {
    struct Case {
        size_t size, alignment;
    };
    // The alignment is the largest power of two that divides the block size, but at most 16: 24
    // gives 8, 20 gives 4, and both 48 and 64 give 16.
    const Case cases[] = {{8, 8},  {12, 4},  {16, 16}, {20, 4},
                          {24, 8}, {32, 16}, {48, 16}, {64, 16}};
    for (const Case& c : cases) {
        Allocator* pool = GetFixedAllocator(c.size);
        EXPECT_EQ(pool->GetAlignment(), c.alignment) << c.size;
        void* p = pool->Alloc(c.size, kTagMisc);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, c.alignment)) << c.size;
        pool->Free(p);
    }
    // Odd sizes are raised to a multiple of 4 first.
    FixedAllocator odd("odd", 10, 4, 4, 16);
    EXPECT_EQ(odd.GetMaxAllocSize(), 12u);
    // 10 becomes 12, and 4 is the largest power of two in 12, so the alignment is 4 although the
    // last argument is 16.
    EXPECT_EQ(odd.GetAlignment(), 4u);
}

// The free list works as a stack: a is freed, then b, so b comes back first and a second. This
// holds only while nothing else uses the shared 20-byte pool in between.
TEST(Allocator, PoolReusesTheLastFreedBlockFirst) {
    Allocator* pool = GetFixedAllocator(20);
    void* a = pool->Alloc(20, kTagMisc);
    void* b = pool->Alloc(20, kTagMisc);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    pool->Free(a);
    pool->Free(b);
    EXPECT_EQ(pool->Alloc(20, kTagMisc), b);
    EXPECT_EQ(pool->Alloc(20, kTagMisc), a);
    pool->Free(a);
    pool->Free(b);
}

TEST(Allocator, PoolBookkeeping) {
    // Blocks of 16 bytes, four in the first chunk, and a growth count of 0, which forbids further
    // chunks.
    FixedAllocator pool("test", 16, 4, 0, 16);
    EXPECT_FALSE(pool.IsEmpty());  // the first chunk is taken at once
    EXPECT_EQ(pool.GetFreeCount(), 4u);

    void* blocks[4];
    for (void*& p : blocks) {
        p = pool.Alloc(16, kTagMisc);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(pool.OwnsAddress(p));
        EXPECT_TRUE(pool.IsLiveBlock(p));
        EXPECT_EQ(pool.GetBlockSize(p), 16u);
    }
    // Without growth the pool is exhausted; too large a request is refused.
    EXPECT_EQ(pool.Alloc(16, kTagMisc), nullptr);
    // One block is freed first, so that the refusal of 17 bytes below can only be due to the size
    // and not to an exhausted pool.
    pool.Free(blocks[3]);
    EXPECT_EQ(pool.Alloc(17, kTagMisc), nullptr);
    EXPECT_FALSE(pool.IsLiveBlock(blocks[3]));
    EXPECT_FALSE(pool.IsLiveBlock(static_cast<char*>(blocks[0]) + 4));  // not a block boundary
    int local = 0;
    EXPECT_FALSE(pool.OwnsAddress(&local));
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    // Freeing null must change nothing; the count of 1 comes from blocks[3] alone.
    pool.Free(nullptr);
    EXPECT_EQ(pool.GetFreeCount(), 1u);

    EXPECT_GE(pool.GetFootprint(), 4 * 16u);
    AllocStats stats;
    pool.GetStats(&stats);
    EXPECT_EQ(stats.reserved, 0u);
    EXPECT_EQ(stats.headerBytes, 0u);
    // The footprint is the 64 bytes of the four blocks plus slack and bookkeeping. Pool blocks
    // carry no header of their own, so nothing is added for each block.
    EXPECT_EQ(pool.GetFootprint(), 4 * 16u + stats.slackBytes + stats.bookkeepingBytes);
    // Only the first three are freed, as blocks[3] went back earlier and must not be freed twice.
    for (int i = 0; i < 3; ++i) pool.Free(blocks[i]);
}

TEST(Allocator, PoolGrowsByWholeChunks) {
    // With a first chunk of 0 blocks nothing is reserved until the first Alloc. Growing by 3,
    // seven allocations need three chunks, so 9 - 7 = 2 blocks are left over.
    FixedAllocator pool("grow", 8, 0, 3, 16);
    // IsEmpty is about chunks and not about live blocks: the pool in the test above has no live
    // block at first but is not empty.
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_EQ(pool.GetFootprint(), 0u);
    std::vector<void*> blocks;
    for (int i = 0; i < 7; ++i) blocks.push_back(pool.Alloc(8, kTagMisc));
    for (void* p : blocks) ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    EXPECT_EQ(pool.GetFreeCount(), 2u);  // three chunks of three blocks
    for (void* p : blocks) pool.Free(p);
    EXPECT_EQ(pool.GetFreeCount(), 9u);
}

TEST(Allocator, PoolChunksComeFromTheDefaultAllocator) {
    int32_t live = Heap()->GetLiveBlockCount();
    {
        // Each chunk is one heap block, however many pool blocks it holds. The first chunk is
        // taken by the constructor, and the eleventh allocation needs the second.
        FixedAllocator pool("chunks", 32, 10, 10, 16);
        EXPECT_EQ(Heap()->GetLiveBlockCount(), live + 1);
        for (int i = 0; i < 11; ++i) ASSERT_NE(pool.Alloc(32, kTagMisc), nullptr);
        EXPECT_EQ(Heap()->GetLiveBlockCount(), live + 2);
    }
    // Destroying the pool gives every chunk back, live blocks or not.
    EXPECT_EQ(Heap()->GetLiveBlockCount(), live);
}

TEST(Allocator, RetiredPoolIgnoresLateFreesAndStillAllocates) {
    int32_t live = Heap()->GetLiveBlockCount();
    FixedAllocator pool("retired", 16, 4, 4, 16);
    void* early = pool.Alloc(16, kTagMisc);
    ASSERT_NE(early, nullptr);
    pool.Retire();  // as the exit clean-up does
    // Retire gives the chunk back although a block in it is still live, so early now points into
    // memory that the pool no longer owns.
    EXPECT_EQ(Heap()->GetLiveBlockCount(), live);
    // A block of a freed chunk must not be written into the free list.
    pool.Free(early);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    // The pool object outlives its retirement and must still serve a request made after it, and
    // take that block back.
    void* late = pool.Alloc(16, kTagMisc);
    EXPECT_NE(late, nullptr);
    pool.Free(late);
}

// Under Wine a wrong free of the arena storage would show the error report's
// box and stop this test.
TEST(Allocator, DeletingAnArenaAllocatorRaisesNoReport) {
    FixedAllocator* pool = CreateFixedAllocator(16, 4, 4, 16);
    ASSERT_NE(pool, nullptr);
    // Counted after the pool was made, so its chunk is included. The object itself lies in the
    // arena; had its storage also come from the heap, the count would fall by 2 and not by 1.
    int32_t live = Heap()->GetLiveBlockCount();
    delete pool;
    EXPECT_EQ(Heap()->GetLiveBlockCount(), live - 1);  // its chunk went back
}

TEST(Allocator, HeapAllocAndFreeRestoreTheCounters) {
    CHeapAllocator* heap = Heap();
    int32_t live = heap->GetLiveBlockCount();
    uint32_t used = heap->GetUsedBytes();
    // From the empty request, which still gets a block of its own, up to one of many pages.
    for (size_t size : {size_t(0), size_t(1), size_t(100), size_t(4093), size_t(70000)}) {
        void* p = heap->Alloc(size, kTagMisc);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, heap->GetAlignment()));
        EXPECT_EQ(heap->GetLiveBlockCount(), live + 1);
        // Counted by the heap block's own size, which may exceed the request.
        EXPECT_GE(heap->GetUsedBytes() - used, size + CHeapAllocator::kUserOffset);
        EXPECT_EQ(heap->GetUsedBytes() - used, heap->GetBlockSize(p));
        uint32_t header;
        // The four bytes just before the user pointer hold the header: a magic value in the upper
        // bits, combined with the distance back to the start of the heap block. A plain allocation
        // always has the distance kUserOffset.
        std::memcpy(&header, static_cast<char*>(p) - 4, 4);
        EXPECT_EQ(header, CHeapAllocator::kHeaderMagic | CHeapAllocator::kUserOffset);
        std::memset(p, 0xAB, size);
        heap->Free(p);
        EXPECT_EQ(heap->GetLiveBlockCount(), live);
        EXPECT_EQ(heap->GetUsedBytes(), used);
    }
}

TEST(Allocator, HeapAlignedBlocks) {
    CHeapAllocator* heap = Heap();
    int32_t live = heap->GetLiveBlockCount();
    uint32_t used = heap->GetUsedBytes();
    // An alignment of 1 is treated as 4, the least that leaves room for the header in front of the
    // block.
    for (size_t alignment : {size_t(1), size_t(16), size_t(64), size_t(4096)}) {
        void* p = heap->AllocAligned(alignment, 40, kTagMisc);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, alignment < 4 ? 4 : alignment)) << alignment;
        uint32_t header;
        std::memcpy(&header, static_cast<char*>(p) - 4, 4);
        // The mask separates the distance from the magic value. For an alignment of 64 the
        // distance lies between 4 and 64, depending on where the heap block happens to start.
        uint32_t distance = header & CHeapAllocator::kDistanceMask;
        EXPECT_EQ(header & CHeapAllocator::kHeaderMagicMask, CHeapAllocator::kHeaderMagic);
        EXPECT_GE(distance, 4u);
        EXPECT_LE(distance, alignment < 4 ? 4 : alignment);
        // The block size covers the header and the alignment gap.
        EXPECT_GE(heap->GetBlockSize(p), distance + 40);
        heap->Free(p);
        EXPECT_EQ(heap->GetLiveBlockCount(), live);
        EXPECT_EQ(heap->GetUsedBytes(), used);
    }
    EXPECT_EQ(heap->AllocAligned(24, 8, kTagMisc), nullptr);  // not a power of two
}

TEST(Allocator, HeapReallocKeepsTheData) {
    CHeapAllocator* heap = Heap();
    int32_t live = heap->GetLiveBlockCount();
    uint32_t used = heap->GetUsedBytes();

    // Realloc of null acts as a plain allocation.
    char* p = static_cast<char*>(heap->Realloc(nullptr, 10));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789", 10);
    p = static_cast<char*>(heap->Realloc(p, 100000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
    // Only the new block is counted, so the bytes of the old one must have been taken off when the
    // data moved.
    EXPECT_EQ(heap->GetUsedBytes() - used, heap->GetBlockSize(p));

    // An aligned block loses its alignment but not its contents.
    char* q = static_cast<char*>(heap->AllocAligned(256, 32, kTagMisc));
    ASSERT_NE(q, nullptr);
    // 22 characters and the terminating null, which lets the contents be compared as a string
    // after the move.
    std::memcpy(q, "aligned block contents", 23);
    q = static_cast<char*>(heap->Realloc(q, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "aligned block contents");
    uint32_t header;
    std::memcpy(&header, q - 4, 4);
    // After Realloc the block has the header of a plain allocation, with the fixed distance in
    // place of the one that the alignment needed.
    EXPECT_EQ(header, CHeapAllocator::kHeaderMagic | CHeapAllocator::kUserOffset);

    heap->Free(p);
    heap->Free(q);
    EXPECT_EQ(heap->GetLiveBlockCount(), live);
    EXPECT_EQ(heap->GetUsedBytes(), used);
}

TEST(Allocator, ImpossibleRequestsGiveNull) {
    // The first two sizes overflow once a header is added: SIZE_MAX - 2 plus 4 wraps round to 1,
    // which a careless sum would then allocate. 0x80000000 does not wrap in this way but must be
    // refused as well, in 64-bit builds too.
    std::vector<size_t> sizes = {SIZE_MAX, SIZE_MAX - 2, size_t(0x80000000u)};
    if (sizeof(void*) == 4) sizes.push_back(0x7FFFFFF0u);  // more than a 32-bit process can get
    int32_t live = Heap()->GetLiveBlockCount();
    for (size_t size : sizes) {
        // The forms of new that normally throw return null here, so code built on this library
        // must not wait for std::bad_alloc.
        EXPECT_EQ(g_plainNew(size), nullptr) << size;
        EXPECT_EQ(g_arrayNew(size), nullptr) << size;
        EXPECT_EQ(::operator new(size, std::nothrow), nullptr) << size;
        EXPECT_EQ(GetDefaultAllocator()->Alloc(size, kTagMisc), nullptr) << size;
        EXPECT_EQ(Heap()->AllocAligned(16, size, kTagMisc), nullptr) << size;
    }
    EXPECT_EQ(Heap()->GetLiveBlockCount(), live);
}

TEST(Allocator, OperatorNewGoesThroughTheDefaultAllocator) {
    CHeapAllocator* heap = Heap();
    int32_t live = heap->GetLiveBlockCount();
    // 300 characters are too many for the string's internal buffer, so the text takes a second
    // heap block beside the object.
    std::string* volatile s = new std::string(300, 'x');  // object and its buffer
    EXPECT_EQ(heap->GetLiveBlockCount(), live + 2);
    delete s;
    int* volatile array = new int[1000];
    EXPECT_EQ(heap->GetLiveBlockCount(), live + 1);
    delete[] array;

    struct alignas(64) Wide {
        char bytes[64];
    };
    Wide* volatile w = new Wide;  // volatile: keeps the compiler from eliding the allocation
    EXPECT_TRUE(IsAligned(w, 64));
    // Over-aligned types go through the aligned form of operator new, which must count its block
    // on the same heap.
    EXPECT_EQ(heap->GetLiveBlockCount(), live + 1);
    delete w;
    EXPECT_EQ(heap->GetLiveBlockCount(), live);

    // Types the compiler takes to be aligned by plain new must be.
    struct alignas(16) Vector4 {
        float v[4];
    };
    struct WithDouble {
        char c;
        double d;
    };
    // Plain operator new is told nothing about alignment, so the alignment that the heap gives to
    // every block has to be enough for such types.
    Vector4* volatile v4 = new Vector4;
    WithDouble* volatile wd = new WithDouble;
    EXPECT_TRUE(IsAligned(v4, alignof(Vector4)));
    EXPECT_TRUE(IsAligned(wd, alignof(WithDouble)));
    delete v4;
    delete wd;
}

TEST(Allocator, StackAllocatorBumpsThroughChunks) {
    // A first chunk of 64 bytes and a growth size of 0, so the allocator can never take a second
    // chunk.
    StackAllocator* stack = CreateStackAllocator(64, 0);
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    char* a = static_cast<char*>(stack->Alloc(0, kTagMisc));  // counts as 1 byte
    char* b = static_cast<char*>(stack->Alloc(10, kTagMisc));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The request for 0 bytes takes 1, rounded up to the alignment, so two blocks never share an
    // address.
    EXPECT_EQ(static_cast<size_t>(b - a), stack->GetAlignment());
    EXPECT_TRUE(IsAligned(b, stack->GetAlignment()));
    EXPECT_TRUE(stack->OwnsAddress(b));
    EXPECT_FALSE(stack->IsEmpty());
    EXPECT_EQ(stack->Alloc(100, kTagMisc), nullptr);  // no growth allowed
    stack->Free(b);                                   // memory stays until the allocator goes

    StackAllocator* growing = CreateStackAllocator(32, 48);
    ASSERT_NE(growing, nullptr);
    void* big = growing->Alloc(200, kTagMisc);  // larger than a growth chunk
    // The chunk is made as large as the request when the growth size of 48 is too small. The fill
    // and the check of byte 199 show that all 200 bytes belong to it.
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 200);
    EXPECT_TRUE(growing->OwnsAddress(static_cast<char*>(big) + 199));
    EXPECT_GE(growing->GetFootprint(), 200u);
}

TEST(Allocator, Tags) {
    EXPECT_STREQ(GetTagName(0), "Misc");
    EXPECT_STREQ(GetTagName(1), "Debug");
    EXPECT_STREQ(GetTagName(2), "Container");
    EXPECT_STREQ(GetTagName(255), "Alloc");
    // The library's own tags come first, before any registered elsewhere.
    EXPECT_EQ(GetOptionsTag(), 3);
    EXPECT_EQ(GetTraceLogTag(), 4);
    EXPECT_STREQ(GetTagName(3), "Options");
    EXPECT_STREQ(GetTagName(4), "TraceLog");

    char name[] = "Test Tag";
    int tag = RegisterTag(name);
    // New tags come after the four checked above and stay below 255, whose name is the general
    // "Alloc".
    EXPECT_GT(tag, 4);
    EXPECT_LT(tag, 255);
    name[0] = 'X';  // the name was copied
    EXPECT_STREQ(GetTagName(tag), "Test Tag");
    EXPECT_EQ(RegisterTag("Another"), tag + 1);
    // tag + 256 has the same low byte as tag, so it renames the existing entry: 5 + 256 is 0x105,
    // which ends in 05.
    SetTagName(tag + 256, "Renamed");  // only the low 8 bits count
    EXPECT_STREQ(GetTagName(tag), "Renamed");
}

TEST(Allocator, SettingsCheck) {
    EXPECT_EQ(GetAllocGlobals()->structSize_, sizeof(AllocGlobals));
    EXPECT_TRUE(CheckAllocGlobals(GetAllocGlobals()));
    EXPECT_LE(GetAllocGlobals()->GetArenaUsed(), size_t(AllocGlobals::kArenaSize));
}

TEST(Allocator, ArenaRefusesWhatDoesNotFit) {
    AllocGlobals* g = GetAllocGlobals();
    // left + 1 is the smallest request that must fail. The bound at the end shows that refused
    // requests do not push the used count past the arena's size.
    size_t left = AllocGlobals::kArenaSize - g->GetArenaUsed();
    EXPECT_EQ(g->ArenaAlloc(left + 1), nullptr);
    EXPECT_EQ(g->ArenaAlloc(size_t(AllocGlobals::kArenaSize) * 2), nullptr);
    EXPECT_LE(g->GetArenaUsed(), size_t(AllocGlobals::kArenaSize));
}

// Each thread fills its blocks with its own number and then reads them back, so a block given to
// two threads shows foreign bytes. Afterwards the blocks kept by all threads must have different
// addresses, and once they are freed the pools must account for every block.
TEST(Allocator, ThreadsShareOnePoolWithoutHandingABlockOutTwice) {
    const int kThreads = 8;
    const int kRounds = 200;
    const int kBatch = 50;
    const int kKept = 500;

    Allocator* shared = GetFixedAllocator(24);
    // The cast relies on 24 bytes being served by a fixed pool and not by the default allocator.
    FixedAllocator* sharedPool = static_cast<FixedAllocator*>(shared);
    uint32_t freeAtStart = sharedPool->GetFreeCount();
    // A small pool that has to grow while the threads compete.
    FixedAllocator* small = CreateFixedAllocator(24, 16, 16, 16);
    ASSERT_NE(small, nullptr);

    // Sized before the threads start, so the outer vectors never move. Each thread writes only to
    // its own element, which is why no lock is needed.
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<int> clobbered(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Allocator* pools[2] = {shared, small};
            for (int round = 0; round < kRounds; ++round) {
                // Even rounds use the shared pool and odd ones the small pool, so every thread
                // works on both.
                Allocator* pool = pools[round % 2];
                void* batch[kBatch];
                for (int i = 0; i < kBatch; ++i) {
                    batch[i] = pool->Alloc(24, kTagMisc);
                    // t + 1 and not t, so that no thread writes zeros, which fresh memory might
                    // hold anyway.
                    if (batch[i] != nullptr) std::memset(batch[i], t + 1, 24);
                }
                // A block handed to two threads would show the other thread's bytes.
                for (int i = 0; i < kBatch; ++i) {
                    // The first and the last byte are enough to notice another thread's fill,
                    // which covers all 24 bytes.
                    const unsigned char* b = static_cast<const unsigned char*>(batch[i]);
                    if (b == nullptr || b[0] != t + 1 || b[23] != t + 1) ++clobbered[t];
                }
                for (int i = kBatch; i-- > 0;) pool->Free(batch[i]);
            }
            for (int i = 0; i < kKept; ++i) kept[t].push_back(pools[i % 2]->Alloc(24, kTagMisc));
        });
    }
    // All threads must have ended before kept and clobbered are read.
    for (std::thread& th : threads) th.join();

    std::set<void*> distinct;
    size_t total = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(clobbered[t], 0) << "thread " << t;
        for (void* p : kept[t]) {
            ASSERT_NE(p, nullptr);
            distinct.insert(p);
            ++total;
        }
    }
    // 8 threads keep 500 blocks each, so 4000 different addresses are expected over the two pools.
    EXPECT_EQ(distinct.size(), total);

    for (int t = 0; t < kThreads; ++t) {
        // The parity must match the one used when the blocks were kept, so that each goes back to
        // the pool it came from.
        for (int i = 0; i < kKept; ++i) (i % 2 == 0 ? shared : small)->Free(kept[t][i]);
    }
    // Growth would add free blocks and break this equality, so the shared pool must hold the load
    // without a new chunk. At most 8 * 250 = 2000 of its blocks are in use by this test at once.
    EXPECT_EQ(sharedPool->GetFreeCount(), freeAtStart);
    // Every block of every chunk of the small pool is free again.
    AllocStats stats;
    small->GetStats(&stats);
    // Without slack and bookkeeping the footprint is only blocks, and dividing by the stride gives
    // their number.
    size_t chunkBlocks =
        (small->GetFootprint() - stats.slackBytes - stats.bookkeepingBytes) / small->GetStride();
    EXPECT_EQ(small->GetFreeCount(), chunkBlocks);
    // Half of the 4000 kept blocks came from the small pool, so it must have grown from 16 to at
    // least 2000 blocks.
    EXPECT_GE(chunkBlocks, size_t(kThreads) * kKept / 2);
}

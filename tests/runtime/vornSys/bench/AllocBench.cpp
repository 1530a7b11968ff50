// Prints the cost of pool and heap operations beside plain malloc/free, the
// memory the pools take at start, and the cost of a spin-locked pool under
// contention.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "vornSys/Allocator.h"

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;

// Blocks are taken 256 at a time before the first is freed, so the timing covers runs of
// allocations and runs of frees, not one block recycled over and over.
const int kBatch = 256;
const int kRounds = 4000;

// Divides the whole time by the number of pairs: 4000 rounds of 256 make 1,024,000, so 10.24 ms in
// total gives 10 ns. Loop and array costs are part of the figure.
template <typename AllocFn, typename FreeFn>
double NanosPerPair(AllocFn alloc, FreeFn release) {
    void* blocks[kBatch];
    auto start = Clock::now();
    for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kBatch; ++i) blocks[i] = alloc();
        for (int i = 0; i < kBatch; ++i) release(blocks[i]);
    }
    std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    return spent.count() / (double(kRounds) * kBatch);
}

// Each thread makes 1000 rounds of 256 pairs on the same pool. The wall time is divided by the
// pairs of all threads together, 1,024,000 for four threads, so the result shows throughput, not
// how long one thread waits for one pair. Starting and joining the threads is timed too.
double Contended(Allocator* pool, int threads) {
    auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([pool] {
            void* blocks[kBatch];
            for (int r = 0; r < kRounds / 4; ++r) {
                for (int i = 0; i < kBatch; ++i) blocks[i] = pool->Alloc(16, kTagMisc);
                for (int i = 0; i < kBatch; ++i) pool->Free(blocks[i]);
            }
        });
    }
    // The clock is read only after the slowest worker has ended. Joining is also required before
    // the vector goes, since destroying a joinable std::thread ends the program.
    for (std::thread& w : workers) w.join();
    std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    return spent.count() / (double(kRounds / 4) * kBatch * threads);
}

}  // namespace

int main() {
    auto initStart = Clock::now();
    AllocGlobals* g = GetAllocGlobals();
    std::chrono::duration<double, std::milli> initTime = Clock::now() - initStart;

    size_t poolBytes = 0;
    // Counting starts at slot 1 and passes over null slots.
    for (uint32_t i = 1; i < AllocGlobals::kPoolSlots; ++i) {
        if (g->pools_[i] != nullptr) poolBytes += g->pools_[i]->GetFootprint();
    }
    std::printf("initialisation: %.2f ms (may already have run in a static constructor)\n",
                initTime.count());
    std::printf("pool chunks at start: %.2f MiB in 15 pools; arena used %zu of %u bytes\n",
                poolBytes / (1024.0 * 1024.0), g->GetArenaUsed(),
                unsigned(AllocGlobals::kArenaSize));

    Allocator* pool16 = GetFixedAllocator(16);
    HeapAllocator* heap = GetHeapAllocator();
    double poolNs = NanosPerPair([&] { return pool16->Alloc(16, kTagMisc); },
                                 [&](void* p) { pool16->Free(p); });
    double heapNs =
        NanosPerPair([&] { return heap->Alloc(16, kTagMisc); }, [&](void* p) { heap->Free(p); });
    double mallocNs = NanosPerPair([] { return std::malloc(16); }, [](void* p) { std::free(p); });
    double newNs = NanosPerPair([] { return static_cast<void*>(new char[16]); },
                                [](void* p) { delete[] static_cast<char*>(p); });
    std::printf(
        "16-byte alloc+free, one thread: pool %.1f ns, heap allocator %.1f ns, operator new %.1f "
        "ns, "
        "malloc (baseline) %.1f ns\n",
        poolNs, heapNs, newNs, mallocNs);
    // The pool is the one timed above, so these figures compare with poolNs.
    for (int threads : {2, 4, 8}) {
        std::printf("16-byte pool alloc+free, %d threads on one pool: %.1f ns per pair\n", threads,
                    Contended(pool16, threads));
    }
    return 0;
}

// The settings object, lazy initialisation, tags and the shared parts of the
// allocator base class.
#include "vornSys/Allocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "vornSys/ErrorReport.h"
#include "vornSys/Option.h"
#include "vornSys/Trace.h"

namespace vorn {

void LinkGlobalNewDelete();

namespace {

// The settings object lives in static storage that is never destroyed, so
// allocations made by late static destructors still find it.
alignas(AllocGlobals) unsigned char g_globalsStorage[sizeof(AllocGlobals)];
AllocGlobals* g_currentGlobals;
AllocGlobals* g_defaultGlobals;
std::atomic<int> g_initState;  // 0 untouched, 1 initialising, 2 ready
int g_optionsTag;
int g_traceLogTag;

const char* const kPoolNames[AllocGlobals::kPoolSlots] = {
    nullptr,          "FixedBlock(8)",  "FixedBlock(12)", "FixedBlock(16)",
    "FixedBlock(20)", "FixedBlock(24)", "FixedBlock(28)", "FixedBlock(32)",
    "FixedBlock(36)", "FixedBlock(40)", "FixedBlock(44)", "FixedBlock(48)",
    "FixedBlock(52)", "FixedBlock(56)", "FixedBlock(60)", "FixedBlock(64)",
};

const size_t kStackInitialSize = 32752;
const size_t kStackGrowthSize = 16368;
const size_t kStackAlignment = 8;

void ConfigureAllocGlobals() {
    // Hook for a program that brings its own settings object; this one does not.
}

int RegisterTagLocked(AllocGlobals* g, const char* name) {
    // Tag 255 belongs to the allocators themselves; once the table is full,
    // new names fall back to "Misc".
    if (name == nullptr) name = "";
    size_t length = std::strlen(name) + 1;
    SpinLockHolder hold(g->arenaLock_);
    if (g->nextTag_ >= kTagAlloc) return kTagMisc;
    char* copy = static_cast<char*>(g->ArenaAllocLocked(length));
    if (copy == nullptr) return kTagMisc;
    std::memcpy(copy, name, length);
    int tag = g->nextTag_++;
    g->tagNames_[tag] = copy;
    return tag;
}

void ExitCleanup() {
    AllocGlobals* g = g_currentGlobals;
    if (g == nullptr || g != g_defaultGlobals) return;
    for (uint32_t i = 0; i < AllocGlobals::kPoolSlots; ++i) {
        // The pool stays in its slot, retired, with its chunks: static
        // destructors that run after this one may still read and free
        // blocks in it (the frees are ignored) or look it up again, and must
        // meet neither a destroyed object nor freed memory.
        if (g->pools_[i] != nullptr) g->pools_[i]->RetireAtExit();
    }
}

void InitializeOnce() {
    AllocGlobals* g = new (g_globalsStorage) AllocGlobals();
    g_currentGlobals = g;
    g_defaultGlobals = g;

    LinkGlobalNewDelete();
    ConfigureAllocGlobals();
    std::atexit(ExitCleanup);

    if (g_currentGlobals != g_defaultGlobals && !CheckAllocGlobals(g_currentGlobals)) return;
    g = g_currentGlobals;

    // Registered here so their numbers do not depend on static-initialiser order.
    g_optionsTag = RegisterTagLocked(g, "Options");
    g_traceLogTag = RegisterTagLocked(g, "TraceLog");

    if (g->heapAllocator_ == nullptr) {
        void* mem = g->ArenaAlloc(sizeof(CHeapAllocator));
        if (mem != nullptr) g->heapAllocator_ = new (mem) CHeapAllocator("Heap");
    }
    if (g->defaultAllocator_ == nullptr) g->defaultAllocator_ = g->heapAllocator_;
    if (g->stackAllocator_ == nullptr) {
        void* mem = g->ArenaAlloc(sizeof(StackAllocator));
        if (mem != nullptr)
            g->stackAllocator_ = new (mem)
                StackAllocator("Stack", kStackAlignment, kStackInitialSize, kStackGrowthSize);
    }
    for (uint32_t i = 1; i < AllocGlobals::kPoolSlots; ++i) {
        if (g->pools_[i] != nullptr) continue;
        const AllocGlobals::PoolRecord& r = g->poolTable_[i];
        FixedAllocator* pool =
            g->CreateFixedAllocator(r.blockSize, r.initialBlocks, r.growthBlocks, r.maxAlignment);
        if (pool != nullptr) pool->SetName(g->poolNames_[i]);
        g->pools_[i] = pool;
    }
}

inline AllocGlobals* EnsureInitialized() {
    if (g_initState.load(std::memory_order_acquire) == 2) return g_currentGlobals;
    int expected = 0;
    if (g_initState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        InitializeOnce();
        g_initState.store(2, std::memory_order_release);
    } else {
        while (g_initState.load(std::memory_order_acquire) != 2) SleepBriefly();
    }
    return g_currentGlobals;
}

// Builds the option at static initialisation, before main, like any option.
struct SimpleMemoryLogOption : Option<bool> {
    static constexpr bool kDefault = false;
    SimpleMemoryLogOption() : Option<bool>("vornSys/Simple Memory Log", &kDefault, 0) {
        SetHelpText("Show pointer address only.  Avoids crash when reporting corrupted tags.");
        SetGroup(2);
    }
};

}  // namespace

// --- AllocGlobals ---

AllocGlobals::AllocGlobals()
    : structSize_(sizeof(AllocGlobals)),
      settings_(0),
      allocCounter_(0),
      breakAllocNumber_(0),
      breakTag_(-1),
      breakFile_(nullptr),
      breakSizeMin_(0),
      breakSizeMax_(0),
      breakHits_(0),
      originFile_(nullptr),
      originLine_(0),
      originStack_(nullptr),
      allocators_(nullptr),
      defaultAllocator_(nullptr),
      heapAllocator_(nullptr),
      stackAllocator_(nullptr),
      pools_(),
      poolNames_(),
      nextTag_(kFirstFreeTag),
      tagNames_(),
      arena_(),
      arenaFill_(0),
      fileNames_(),
      leaks_(),
      poolTable_() {
    for (uint32_t i = 0; i < kPoolSlots; ++i) poolNames_[i] = kPoolNames[i];
    for (uint32_t i = 0; i < kTagCount; ++i) tagNames_[i] = "";
    tagNames_[kTagMisc] = "Misc";
    tagNames_[kTagDebug] = "Debug";
    tagNames_[kTagContainer] = "Container";
    tagNames_[kTagAlloc] = "Alloc";
    for (uint32_t i = 1; i < kPoolSlots; ++i) {
        uint32_t size = 4 * (i + 1);
        poolTable_[i] =
            PoolRecord{size, kPoolChunkBytes / size, kPoolChunkBytes / size, kPoolMaxAlignment};
    }
}

AllocGlobals::~AllocGlobals() {}

void* AllocGlobals::ArenaAlloc(size_t size) {
    SpinLockHolder hold(arenaLock_);
    return ArenaAllocLocked(size);
}

void* AllocGlobals::ArenaAllocLocked(size_t size) {
    const size_t kAlign = 16;
    size_t start = (arenaFill_ + kAlign - 1) & ~(kAlign - 1);
    if (start > kArenaSize || size > kArenaSize - start) return nullptr;
    arenaFill_ = start + size;
    return arena_ + start;
}

FixedAllocator* AllocGlobals::CreateFixedAllocator(size_t blockSize, uint32_t initialBlocks,
                                                   uint32_t growthBlocks, size_t maxAlignment) {
    void* mem = ArenaAlloc(sizeof(FixedAllocator));
    if (mem == nullptr) return nullptr;
    return new (mem)
        FixedAllocator("FixedBlock", blockSize, initialBlocks, growthBlocks, maxAlignment);
}

bool CheckAllocGlobals(const AllocGlobals* globals) {
    if (globals != nullptr && globals->structSize_ == sizeof(AllocGlobals)) return true;
    ErrorReport("Mismatching allocator settings! Check compile flags!");
    return false;
}

// --- entry points ---

AllocGlobals* GetAllocGlobals() {
    return EnsureInitialized();
}

Allocator* GetDefaultAllocator() {
    return EnsureInitialized()->defaultAllocator_;
}

HeapAllocator* GetHeapAllocator() {
    return EnsureInitialized()->heapAllocator_;
}

StackAllocator* GetStackAllocator() {
    return EnsureInitialized()->stackAllocator_;
}

Allocator* GetFixedAllocator(size_t size) {
    AllocGlobals* g = EnsureInitialized();
    size_t index = size < 8 ? 1 : (size + 3) / 4 - 1;
    if (index >= AllocGlobals::kPoolSlots) return g->defaultAllocator_;
    FixedAllocator* pool = g->pools_[index];
    if (pool != nullptr) return pool;

    // Made on demand when the pool could not be made at start.
    uint32_t blockSize = static_cast<uint32_t>(4 * (index + 1));
    uint32_t blocks = AllocGlobals::kPoolChunkBytes / blockSize;
    pool = g->CreateFixedAllocator(blockSize, blocks, blocks, g->defaultAllocator_->GetAlignment());
    if (pool == nullptr) return g->defaultAllocator_;
    pool->SetName(g->poolNames_[index]);
    SpinLockHolder hold(g->arenaLock_);
    if (g->pools_[index] == nullptr) g->pools_[index] = pool;
    // A pool another thread made at the same time stays unused in the arena.
    return g->pools_[index];
}

int RegisterTag(const char* name) {
    return RegisterTagLocked(EnsureInitialized(), name);
}

void SetTagName(int tag, const char* name) {
    EnsureInitialized()->tagNames_[tag & 0xFF] = name ? name : "";
}

const char* GetTagName(int tag) {
    return EnsureInitialized()->tagNames_[tag & 0xFF];
}

void SetAllocOrigin(const char* file, int line) {
    AllocGlobals* g = g_currentGlobals;
    if (g == nullptr) return;
    g->originFile_.store(file, std::memory_order_relaxed);
    g->originLine_.store(line, std::memory_order_relaxed);
}

FixedAllocator* CreateFixedAllocator(size_t blockSize, uint32_t initialBlocks,
                                     uint32_t growthBlocks, size_t maxAlignment) {
    return EnsureInitialized()->CreateFixedAllocator(blockSize, initialBlocks, growthBlocks,
                                                     maxAlignment);
}

StackAllocator* CreateStackAllocator(size_t initialSize, size_t growthSize) {
    void* mem = EnsureInitialized()->ArenaAlloc(sizeof(StackAllocator));
    if (mem == nullptr) return nullptr;
    return new (mem) StackAllocator("Stack", kStackAlignment, initialSize, growthSize);
}

int GetOptionsTag() {
    return EnsureInitialized(), g_optionsTag;
}

int GetTraceLogTag() {
    return EnsureInitialized(), g_traceLogTag;
}

Option<bool>& GetSimpleMemoryLogOption() {
    static SimpleMemoryLogOption option;
    return option;
}

namespace {
Option<bool>& s_registerSimpleMemoryLog = GetSimpleMemoryLogOption();
}

// --- Allocator base ---

Allocator::Allocator(const char* name)
    : name_(name), next_(nullptr), prev_(nullptr), globals_(nullptr) {
    // The settings object exists before the first allocator is built during
    // initialisation, so this never recurses.
    globals_ = g_currentGlobals != nullptr ? g_currentGlobals : EnsureInitialized();
    SpinLockHolder hold(globals_->listLock_);
    next_ = globals_->allocators_;
    if (next_ != nullptr) next_->prev_ = this;
    globals_->allocators_ = this;
}

Allocator::~Allocator() {
    SpinLockHolder hold(globals_->listLock_);
    if (prev_ != nullptr)
        prev_->next_ = next_;
    else if (globals_->allocators_ == this)
        globals_->allocators_ = next_;
    if (next_ != nullptr) next_->prev_ = prev_;
    next_ = prev_ = nullptr;
}

// Allocator objects can only be placed in the static arena, which is never
// freed, so deleting one destroys it and leaves its storage where it is.
void Allocator::operator delete(void*) noexcept {}

bool Allocator::ContainsAddress(const void* p) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    for (void* h = NextBlock(nullptr); h != nullptr; h = NextBlock(h)) {
        const uint8_t* start = static_cast<const uint8_t*>(BlockAddress(h));
        if (q >= start && q < start + GetBlockSize(start)) return true;
    }
    return false;
}

bool Allocator::CheckAll() {
    return true;
}

bool Allocator::CheckBlock(const void*) {
    return true;
}

void Allocator::ReportLeaks() {
    bool simple = GetSimpleMemoryLogOption().Get();
    for (void* h = NextBlock(nullptr); h != nullptr; h = NextBlock(h)) {
        void* block = BlockAddress(h);
        if (simple) {
            TracePrintf("%p %s\n", block, name_);
        } else {
            TracePrintf("%p %s %lu bytes\n", block, name_,
                        static_cast<unsigned long>(GetBlockSize(block)));
        }
    }
}

void Allocator::SummarizeLeaks() {
    // Without block headers there is no origin or tag to group by: one line.
    unsigned long blocks = 0, bytes = 0;
    for (void* h = NextBlock(nullptr); h != nullptr; h = NextBlock(h)) {
        ++blocks;
        bytes += static_cast<unsigned long>(GetBlockSize(BlockAddress(h)));
    }
    if (blocks != 0) TracePrintf("%s: %lu blocks, %lu bytes\n", name_, blocks, bytes);
}

// --- HeapAllocator defaults ---

void* HeapAllocator::AllocRaw(size_t size, int tag) {
    return Alloc(size, tag);
}
uint32_t HeapAllocator::HeapSlot26() {
    return 0;
}
void HeapAllocator::HeapSlot27(uintptr_t, uintptr_t) {}
void HeapAllocator::HeapSlot28(uintptr_t) {}
void HeapAllocator::HeapSlot29() {}

}  // namespace vorn

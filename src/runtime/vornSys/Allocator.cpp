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
    SpinLockHolder hold(g->m_arenaLock);
    if (g->m_nextTag >= kTagAlloc) return kTagMisc;
    char* copy = static_cast<char*>(g->ArenaAllocLocked(length));
    if (copy == nullptr) return kTagMisc;
    std::memcpy(copy, name, length);
    int tag = g->m_nextTag++;
    g->m_tagNames[tag] = copy;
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
        if (g->m_pools[i] != nullptr) g->m_pools[i]->RetireAtExit();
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

    if (g->m_heapAllocator == nullptr) {
        void* mem = g->ArenaAlloc(sizeof(CHeapAllocator));
        if (mem != nullptr) g->m_heapAllocator = new (mem) CHeapAllocator("Heap");
    }
    if (g->m_defaultAllocator == nullptr) g->m_defaultAllocator = g->m_heapAllocator;
    if (g->m_stackAllocator == nullptr) {
        void* mem = g->ArenaAlloc(sizeof(StackAllocator));
        if (mem != nullptr)
            g->m_stackAllocator = new (mem)
                StackAllocator("Stack", kStackAlignment, kStackInitialSize, kStackGrowthSize);
    }
    for (uint32_t i = 1; i < AllocGlobals::kPoolSlots; ++i) {
        if (g->m_pools[i] != nullptr) continue;
        const AllocGlobals::PoolRecord& r = g->m_poolTable[i];
        FixedAllocator* pool =
            g->CreateFixedAllocator(r.blockSize, r.initialBlocks, r.growthBlocks, r.maxAlignment);
        if (pool != nullptr) pool->SetName(g->m_poolNames[i]);
        g->m_pools[i] = pool;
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
    : m_structSize(sizeof(AllocGlobals)),
      m_settings(0),
      m_allocCounter(0),
      m_breakAllocNumber(0),
      m_breakTag(-1),
      m_breakFile(nullptr),
      m_breakSizeMin(0),
      m_breakSizeMax(0),
      m_breakHits(0),
      m_originFile(nullptr),
      m_originLine(0),
      m_originStack(nullptr),
      m_allocators(nullptr),
      m_defaultAllocator(nullptr),
      m_heapAllocator(nullptr),
      m_stackAllocator(nullptr),
      m_pools(),
      m_poolNames(),
      m_nextTag(kFirstFreeTag),
      m_tagNames(),
      m_arena(),
      m_arenaFill(0),
      m_fileNames(),
      m_leaks(),
      m_poolTable() {
    for (uint32_t i = 0; i < kPoolSlots; ++i) m_poolNames[i] = kPoolNames[i];
    for (uint32_t i = 0; i < kTagCount; ++i) m_tagNames[i] = "";
    m_tagNames[kTagMisc] = "Misc";
    m_tagNames[kTagDebug] = "Debug";
    m_tagNames[kTagContainer] = "Container";
    m_tagNames[kTagAlloc] = "Alloc";
    for (uint32_t i = 1; i < kPoolSlots; ++i) {
        uint32_t size = 4 * (i + 1);
        m_poolTable[i] =
            PoolRecord{size, kPoolChunkBytes / size, kPoolChunkBytes / size, kPoolMaxAlignment};
    }
}

AllocGlobals::~AllocGlobals() {}

void* AllocGlobals::ArenaAlloc(size_t size) {
    SpinLockHolder hold(m_arenaLock);
    return ArenaAllocLocked(size);
}

void* AllocGlobals::ArenaAllocLocked(size_t size) {
    const size_t kAlign = 16;
    size_t start = (m_arenaFill + kAlign - 1) & ~(kAlign - 1);
    if (start > kArenaSize || size > kArenaSize - start) return nullptr;
    m_arenaFill = start + size;
    return m_arena + start;
}

FixedAllocator* AllocGlobals::CreateFixedAllocator(size_t blockSize, uint32_t initialBlocks,
                                                   uint32_t growthBlocks, size_t maxAlignment) {
    void* mem = ArenaAlloc(sizeof(FixedAllocator));
    if (mem == nullptr) return nullptr;
    return new (mem)
        FixedAllocator("FixedBlock", blockSize, initialBlocks, growthBlocks, maxAlignment);
}

bool CheckAllocGlobals(const AllocGlobals* globals) {
    if (globals != nullptr && globals->m_structSize == sizeof(AllocGlobals)) return true;
    ErrorReport("Mismatching allocator settings! Check compile flags!");
    return false;
}

// --- entry points ---

AllocGlobals* GetAllocGlobals() {
    return EnsureInitialized();
}

Allocator* GetDefaultAllocator() {
    return EnsureInitialized()->m_defaultAllocator;
}

HeapAllocator* GetHeapAllocator() {
    return EnsureInitialized()->m_heapAllocator;
}

StackAllocator* GetStackAllocator() {
    return EnsureInitialized()->m_stackAllocator;
}

Allocator* GetFixedAllocator(size_t size) {
    AllocGlobals* g = EnsureInitialized();
    size_t index = size < 8 ? 1 : (size + 3) / 4 - 1;
    if (index >= AllocGlobals::kPoolSlots) return g->m_defaultAllocator;
    FixedAllocator* pool = g->m_pools[index];
    if (pool != nullptr) return pool;

    // Made on demand when the pool could not be made at start.
    uint32_t blockSize = static_cast<uint32_t>(4 * (index + 1));
    uint32_t blocks = AllocGlobals::kPoolChunkBytes / blockSize;
    pool =
        g->CreateFixedAllocator(blockSize, blocks, blocks, g->m_defaultAllocator->GetAlignment());
    if (pool == nullptr) return g->m_defaultAllocator;
    pool->SetName(g->m_poolNames[index]);
    SpinLockHolder hold(g->m_arenaLock);
    if (g->m_pools[index] == nullptr) g->m_pools[index] = pool;
    // A pool another thread made at the same time stays unused in the arena.
    return g->m_pools[index];
}

int RegisterTag(const char* name) {
    return RegisterTagLocked(EnsureInitialized(), name);
}

void SetTagName(int tag, const char* name) {
    EnsureInitialized()->m_tagNames[tag & 0xFF] = name ? name : "";
}

const char* GetTagName(int tag) {
    return EnsureInitialized()->m_tagNames[tag & 0xFF];
}

void SetAllocOrigin(const char* file, int line) {
    AllocGlobals* g = g_currentGlobals;
    if (g == nullptr) return;
    g->m_originFile.store(file, std::memory_order_relaxed);
    g->m_originLine.store(line, std::memory_order_relaxed);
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
    : m_name(name), m_next(nullptr), m_prev(nullptr), m_globals(nullptr) {
    // The settings object exists before the first allocator is built during
    // initialisation, so this never recurses.
    m_globals = g_currentGlobals != nullptr ? g_currentGlobals : EnsureInitialized();
    SpinLockHolder hold(m_globals->m_listLock);
    m_next = m_globals->m_allocators;
    if (m_next != nullptr) m_next->m_prev = this;
    m_globals->m_allocators = this;
}

Allocator::~Allocator() {
    SpinLockHolder hold(m_globals->m_listLock);
    if (m_prev != nullptr)
        m_prev->m_next = m_next;
    else if (m_globals->m_allocators == this)
        m_globals->m_allocators = m_next;
    if (m_next != nullptr) m_next->m_prev = m_prev;
    m_next = m_prev = nullptr;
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
            TracePrintf("%p %s\n", block, m_name);
        } else {
            TracePrintf("%p %s %lu bytes\n", block, m_name,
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
    if (blocks != 0) TracePrintf("%s: %lu blocks, %lu bytes\n", m_name, blocks, bytes);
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

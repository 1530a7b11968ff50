#include "install/InflateAhead.h"

#include <cwchar>
#include <new>

#include "config/MemFileSystem.h"
#include "install/FileTarget.h"
#include "services/Win32Handles.h"
#include "vornSys/AsciiCase.h"
#include "vornXML/XMLTree.h"

#ifdef ORVANE_INFLATE_AHEAD
bool g_InflateAheadEnabled = true;
#else
bool g_InflateAheadEnabled = false;
#endif

namespace {

// More workers than this only hold memory: the writer takes one file at a
// time, and each worker already inflates faster than it writes.
constexpr uint32_t kMostWorkers = 3;

enum SlotState : uint8_t {
    kWaiting,    // not claimed yet
    kInflating,  // a worker is on it
    kReady,      // data holds the whole file, verified
    kDamaged,    // its stream failed; nothing held
    kStreamed,   // left to the copy's own stream (or dropped)
    kTaken,      // given to the copy
};

struct Slot {
    uint32_t name;  // offset into the name pool
    uint32_t size;
    SlotState state;
    char* data;
};

struct Ahead {
    CRITICAL_SECTION lock;
    bool lockMade = false;
    HANDLE done = nullptr;  // auto-reset: a worker finished a slot (the copy waits)
    HANDLE room = nullptr;  // auto-reset: memory was freed or a slot given up (workers wait)
    HANDLE stop = nullptr;  // manual-reset: workers end
    HANDLE threads[kMostWorkers] = {};
    uint32_t threadCount = 0;
    FILESYSTEM* fs = nullptr;
    WCHAR* names = nullptr;
    Slot* slots = nullptr;
    uint32_t count = 0;
    uint32_t bound = 0;
    uint32_t nextClaim = 0;  // workers claim in order from here
    uint32_t cursor = 0;     // the copy takes from here
    uint64_t inFlight = 0;
    uint64_t peak = 0;
    bool stopping = false;
};

Ahead g_Ahead;
uint64_t g_LastPeak = 0;

class Locked {
public:
    Locked() { EnterCriticalSection(&g_Ahead.lock); }
    ~Locked() { LeaveCriticalSection(&g_Ahead.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Called with the lock held.
void Release(Slot& slot) {
    if (slot.data) {
        delete[] slot.data;
        slot.data = nullptr;
        g_Ahead.inFlight -= slot.size;
    }
    SetEvent(g_Ahead.room);
}

// kReady, kDamaged, or kStreamed when the file could not be opened (its
// stream state not allocated): the copy then tries for itself.
SlotState InflateInto(FILESYSTEM* fs, const WCHAR* name, char* out, uint32_t size) {
    FSFILE* file = fs->OpenFile(name);
    if (!file) return kStreamed;
    bool whole = file->Read(out, size) == size && file->IsWhole();
    file->Close();
    return whole ? kReady : kDamaged;
}

DWORD WINAPI Worker(LPVOID) {
    EnterCriticalSection(&g_Ahead.lock);
    while (!g_Ahead.stopping && g_Ahead.nextClaim < g_Ahead.count) {
        Slot& slot = g_Ahead.slots[g_Ahead.nextClaim];
        if (slot.state != kWaiting) {
            ++g_Ahead.nextClaim;
            continue;
        }
        if (g_Ahead.inFlight + slot.size > g_Ahead.bound) {
            LeaveCriticalSection(&g_Ahead.lock);
            HANDLE wake[2] = {g_Ahead.stop, g_Ahead.room};
            WaitForMultipleObjects(2, wake, FALSE, INFINITE);
            EnterCriticalSection(&g_Ahead.lock);
            continue;
        }
        ++g_Ahead.nextClaim;
        slot.state = kInflating;
        // Counted while it is made, so the bound holds for what is being
        // inflated as well as what waits.
        g_Ahead.inFlight += slot.size;
        if (g_Ahead.inFlight > g_Ahead.peak) g_Ahead.peak = g_Ahead.inFlight;
        // Another waiting worker may fit the next one too.
        SetEvent(g_Ahead.room);
        const WCHAR* name = g_Ahead.names + slot.name;
        const uint32_t size = slot.size;
        LeaveCriticalSection(&g_Ahead.lock);

        char* data = new (std::nothrow) char[size];
        // Without memory the copy streams it; a stream that failed here
        // fails the same way there, so it is the data error at once.
        SlotState result = data ? InflateInto(g_Ahead.fs, name, data, size) : kStreamed;

        EnterCriticalSection(&g_Ahead.lock);
        slot.state = result;
        if (result == kReady) {
            slot.data = data;
        } else {
            delete[] data;
            g_Ahead.inFlight -= size;
            SetEvent(g_Ahead.room);
        }
        SetEvent(g_Ahead.done);
    }
    LeaveCriticalSection(&g_Ahead.lock);
    return 0;
}

uint32_t WorkerCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    uint32_t n = info.dwNumberOfProcessors > 1 ? info.dwNumberOfProcessors - 1 : 1;
    return n < kMostWorkers ? n : kMostWorkers;
}

// Size of the packed file of fs named source, when it can be taken ahead.
bool AheadSize(FILESYSTEM* fs, const WCHAR* source, uint32_t bound, uint32_t* size) {
    if (!fs->GetEntrySize(source, size)) return false;
    // An empty entry's stream is only checked by the copy's IsWhole.
    return *size > 0 && *size <= bound;
}

// Takes ownership of names and slots.
bool Start(FILESYSTEM* fs, WCHAR* names, Slot* slots, uint32_t count, uint32_t bound) {
    StopInflateAhead();
    g_LastPeak = 0;
    if (count == 0) {
        delete[] names;
        delete[] slots;
        return false;
    }
    if (!g_Ahead.lockMade) {
        InitializeCriticalSection(&g_Ahead.lock);
        g_Ahead.lockMade = true;
    }
    g_Ahead.fs = fs;
    g_Ahead.names = names;
    g_Ahead.slots = slots;
    g_Ahead.count = count;
    g_Ahead.bound = bound;
    g_Ahead.nextClaim = g_Ahead.cursor = 0;
    g_Ahead.inFlight = g_Ahead.peak = 0;
    g_Ahead.stopping = false;
    g_Ahead.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_Ahead.room = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_Ahead.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_Ahead.done && g_Ahead.room && g_Ahead.stop) {
        for (uint32_t i = WorkerCount(); i > 0; --i) {
            HANDLE thread = CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr);
            if (!thread) break;
            g_Ahead.threads[g_Ahead.threadCount++] = thread;
        }
    }
    if (g_Ahead.threadCount == 0) {
        StopInflateAhead();
        return false;
    }
    return true;
}

}  // namespace

bool StartInflateAhead(const vorn::XMLTreeNode* files, FILESYSTEM* fs, uint32_t bound) {
    StopInflateAhead();
    if (!files || !fs) return false;
    uint32_t fileCount = 0;
    for (uint32_t i = 0; i < files->GetChildCount(); ++i)
        if (vorn::EqualsAsciiNoCase(files->GetChild(i)->GetName(), "File")) ++fileCount;
    if (fileCount == 0) return false;
    // Names are read once for their length and once more into the pool, so
    // that a pass of 20,000 small files holds each name once, at its length.
    WCHAR source[kFileEntryNameChars];
    size_t chars = 0;
    for (uint32_t i = 0; i < files->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = files->GetChild(i);
        if (!vorn::EqualsAsciiNoCase(entry->GetName(), "File")) continue;
        ReadFileSource(entry, source);
        chars += wcslen(source) + 1;
    }
    WCHAR* names = new (std::nothrow) WCHAR[chars];
    Slot* slots = new (std::nothrow) Slot[fileCount];
    if (!names || !slots) {
        delete[] names;
        delete[] slots;
        return false;
    }
    uint32_t used = 0, n = 0;
    for (uint32_t i = 0; i < files->GetChildCount(); ++i) {
        const vorn::XMLTreeNode* entry = files->GetChild(i);
        if (!vorn::EqualsAsciiNoCase(entry->GetName(), "File")) continue;
        ReadFileSource(entry, source);
        uint32_t size = 0;
        if (!AheadSize(fs, source, bound, &size)) continue;
        size_t length = wcslen(source) + 1;
        wmemcpy(names + used, source, length);
        slots[n++] = {used, size, kWaiting, nullptr};
        used += static_cast<uint32_t>(length);
    }
    return Start(fs, names, slots, n, bound);
}

void StopInflateAhead() {
    if (!g_Ahead.lockMade) return;
    {
        Locked hold;
        g_Ahead.stopping = true;
    }
    if (g_Ahead.stop) SetEvent(g_Ahead.stop);
    if (g_Ahead.threadCount > 0)
        WaitForMultipleObjects(g_Ahead.threadCount, g_Ahead.threads, TRUE, INFINITE);
    for (uint32_t i = 0; i < g_Ahead.threadCount; ++i) CloseHandle(g_Ahead.threads[i]);
    g_Ahead.threadCount = 0;
    for (uint32_t i = 0; i < g_Ahead.count; ++i) delete[] g_Ahead.slots[i].data;
    if (g_Ahead.peak > g_LastPeak) g_LastPeak = g_Ahead.peak;
    delete[] g_Ahead.slots;
    delete[] g_Ahead.names;
    g_Ahead.slots = nullptr;
    g_Ahead.names = nullptr;
    g_Ahead.count = 0;
    g_Ahead.fs = nullptr;
    g_Ahead.inFlight = 0;
    for (HANDLE* event : {&g_Ahead.done, &g_Ahead.room, &g_Ahead.stop}) {
        if (*event) CloseHandle(*event);
        *event = nullptr;
    }
}

uint64_t GetInflateAheadPeakBytes() {
    if (!g_Ahead.lockMade) return g_LastPeak;
    Locked hold;
    return g_Ahead.peak > g_LastPeak ? g_Ahead.peak : g_LastPeak;
}

InflatedFile::InflatedFile(FILESYSTEM* fs, const WCHAR* source) {
    if (!g_Ahead.lockMade || !fs) return;
    Locked hold;
    if (fs != g_Ahead.fs || g_Ahead.count == 0) return;
    uint32_t found = g_Ahead.cursor;
    while (found < g_Ahead.count && wcscmp(g_Ahead.names + g_Ahead.slots[found].name, source) != 0)
        ++found;
    if (found == g_Ahead.count) return;  // not planned: a disc file, say
    for (;;) {
        // Wait out every worker on a slot up to this one, so that what is
        // dropped is no longer being written into.
        bool busy = false;
        for (uint32_t i = g_Ahead.cursor; i <= found; ++i)
            busy = busy || g_Ahead.slots[i].state == kInflating;
        if (!busy) break;
        LeaveCriticalSection(&g_Ahead.lock);
        WaitForSingleObject(g_Ahead.done, INFINITE);
        EnterCriticalSection(&g_Ahead.lock);
    }
    for (uint32_t i = g_Ahead.cursor; i < found; ++i) {
        Release(g_Ahead.slots[i]);
        g_Ahead.slots[i].state = kStreamed;
    }
    g_Ahead.cursor = found + 1;
    Slot& slot = g_Ahead.slots[found];
    if (slot.state == kWaiting) {
        // No worker reached it yet: the copy streams it rather than wait.
        slot.state = kStreamed;
        SetEvent(g_Ahead.room);
        return;
    }
    if (slot.state == kStreamed) return;
    held_ = true;
    slot_ = found;
    size_ = slot.size;
    damaged_ = slot.state == kDamaged;
    data_ = slot.data;
    slot.state = kTaken;
}

InflatedFile::~InflatedFile() {
    // Taken files go before the read-ahead stops (the copy ends first).
    if (!held_ || !g_Ahead.slots) return;
    Locked hold;
    Release(g_Ahead.slots[slot_]);
}

const char* InflatedFile::Next(uint32_t count) {
    if (damaged_ || count > size_ - offset_) return nullptr;
    const char* at = data_ + offset_;
    offset_ += count;
    return at;
}

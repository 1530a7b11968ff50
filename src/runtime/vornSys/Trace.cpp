// Trace channels, their levels and the output backend.
#include "vornSys/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vornSys/Allocator.h"
#include "vornSys/Platform.h"

namespace vorn {

namespace {

// Plain zero-initialised tables: usable from any static initialiser. Like
// the channels themselves they are only changed during static
// initialisation and destruction, on one thread.
TraceChannel* g_channels[kTraceSlots];
// Effective levels kept per slot, so that IsTraceEnabled needs no walk up the parents. Recompute
// must follow a change of level.
uint8_t g_levels[kTraceSlots];
// Channels that found no free slot are counted as well.
uint32_t g_liveChannels;
TraceBackend* g_backend;

const uint32_t kUnregistered = 0xFFFFFFFFu;
const size_t kTraceTextLimit = kTraceBufferSize - 1;
const size_t kPrefixSize = 256;

uint32_t EffectiveLevelOf(const TraceChannel* channel) {
    if (channel == nullptr) return kTraceLevelNone;
    uint32_t slot = channel->GetSlot();
    if (slot >= kTraceSlots || g_channels[slot] != channel) return kTraceLevelNone;
    return g_levels[slot];
}

// A channel without its own level takes the parent's stored one, so the walk goes from parent to
// children. Children with an explicit level arrive at the same value again.
void Recompute(TraceChannel* channel, uint32_t slot) {
    uint32_t level = channel->GetLevel();
    if (level == kTraceLevelNone) level = EffectiveLevelOf(channel->GetParent());
    g_levels[slot] = static_cast<uint8_t>(level);
    for (uint32_t s = 0; s < kTraceSlots; ++s) {
        if (g_channels[s] != nullptr && g_channels[s]->GetParent() == channel)
            Recompute(g_channels[s], s);
    }
}

void Append(char* buffer, size_t size, size_t* used, const char* text) {
    size_t n = std::strlen(text);
    // One byte is kept for the terminator, so a text that is too long is cut and *used stays below
    // size.
    if (n > size - 1 - *used) n = size - 1 - *used;
    std::memcpy(buffer + *used, text, n);
    *used += n;
    buffer[*used] = '\0';
}

// Formats into a kTraceBufferSize buffer; returns the length kept and
// whether the text was longer than the buffer holds.
size_t FormatBounded(char* buffer, const char* fmt, va_list args, bool* cut) {
    int n = std::vsnprintf(buffer, kTraceBufferSize, fmt, args);
    buffer[kTraceTextLimit] = '\0';
    if (n < 0) {
        buffer[0] = '\0';
        *cut = false;
        return 0;
    }
    *cut = static_cast<size_t>(n) > kTraceTextLimit;
    // vsnprintf returns the length the whole text would have: 2047 fits exactly, 2048 counts as
    // cut and is kept as 2047 characters.
    return *cut ? kTraceTextLimit : static_cast<size_t>(n);
}

void MarkCut(char* text, size_t length) {
    if (length >= 3) std::memcpy(text + length - 3, "...", 3);
}

void TraceV(uint32_t id, const char* fmt, va_list args) {
    if (!IsTraceEnabled(id)) return;
    TraceBackend* backend = GetTraceBackend();
    if (backend == nullptr) return;

    char prefix[kPrefixSize];
    size_t used = 0;
    prefix[0] = '\0';
    bool named = false;
    // Walks the slot groups from outermost to innermost. MakeTraceId(3, 0, 7) with "Net" in slot 3
    // and "Http" in slot 7 gives "[Net|Http] "; free slots and empty names are passed over.
    for (int shift = 20; shift >= 0; shift -= kTraceSlotBits) {
        uint32_t slot = (id >> shift) & kTraceSlotMask;
        const TraceChannel* channel = slot != 0 ? g_channels[slot] : nullptr;
        if (channel == nullptr || channel->GetName()[0] == '\0') continue;
        Append(prefix, sizeof(prefix), &used, named ? "|" : "[");
        Append(prefix, sizeof(prefix), &used, channel->GetName());
        named = true;
    }
    if (named) {
        Append(prefix, sizeof(prefix), &used, "] ");
        backend->WriteText(prefix);
    }

    char raw[kTraceBufferSize];
    bool cut = false;
    size_t length = FormatBounded(raw, fmt, args, &cut);
    // The final line feed is written separately below, so one at the end of the message is taken
    // off. In a cut text the last byte is not the message's end.
    if (!cut && length > 0 && raw[length - 1] == '\n') raw[--length] = '\0';

    // One message is one output line: inner line feeds get a backslash.
    char text[kTraceBufferSize];
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        size_t need = raw[i] == '\n' ? 2 : 1;
        if (out + need > kTraceTextLimit) {
            cut = true;
            break;
        }
        if (raw[i] == '\n') text[out++] = '\\';
        text[out++] = raw[i];
    }
    if (cut) MarkCut(text, out);
    text[out] = '\0';
    backend->WriteText(text);
    backend->WriteText("\n");
}

}  // namespace

// --- channels ---

TraceChannel::TraceChannel(const char* name, TraceChannel* parent, uint32_t level)
    : slot_(kUnregistered), parent_(parent), name_(name != nullptr ? name : ""), level_(level) {
    ++g_liveChannels;
    // Slot 0 means "no channel" in a trace id, so the search wraps past it.
    uint32_t start = g_liveChannels % kTraceSlots;
    // The start moves with the live count: with one live channel the search begins at slot 1, with
    // three at slot 3, and occupied slots are stepped over.
    for (uint32_t i = 0; i < kTraceSlots; ++i) {
        uint32_t slot = (start + i) % kTraceSlots;
        if (slot != 0 && g_channels[slot] == nullptr) {
            slot_ = slot;
            break;
        }
    }
    if (slot_ == kUnregistered) return;  // table full: the channel stays silent
    g_channels[slot_] = this;
    // An inherited level is read from the parent's slot, so the parent must be registered before;
    // otherwise this channel gets kTraceLevelNone.
    Recompute(this, slot_);
}

TraceChannel::~TraceChannel() {
    if (slot_ != kUnregistered && g_channels[slot_] == this) {
        g_channels[slot_] = nullptr;
        g_levels[slot_] = kTraceLevelNone;
        // Children keep their effective level but must not reach back to us.
        for (uint32_t s = 0; s < kTraceSlots; ++s) {
            if (g_channels[s] != nullptr && g_channels[s]->parent_ == this)
                g_channels[s]->parent_ = nullptr;
        }
    }
    // The last channel takes the backend with it; a later GetTraceBackend makes a new one.
    if (--g_liveChannels == 0) {
        delete g_backend;
        g_backend = nullptr;
    }
}

uint32_t TraceChannel::GetEffectiveLevel() const {
    return EffectiveLevelOf(this);
}

void SetChannelLevel(TraceChannel* channel, uint32_t level) {
    if (channel == nullptr) return;
    channel->level_ = level;
    if (channel->slot_ != kUnregistered && g_channels[channel->slot_] == channel)
        Recompute(channel, channel->slot_);
}

bool IsTraceEnabled(uint32_t id) {
    id &= kTraceIdMask;
    if (id == 0) return false;
    bool on = false;
    // Off in one group vetoes the whole id, while On is needed in at least one: On with None
    // traces, On with Off does not, None alone does not.
    for (int shift = 0; shift <= 20; shift += kTraceSlotBits) {
        uint32_t slot = (id >> shift) & kTraceSlotMask;
        if (slot == 0) continue;
        if (g_levels[slot] == kTraceLevelOff) return false;
        if (g_levels[slot] == kTraceLevelOn) on = true;
    }
    return on;
}

TraceChannel* GetRootTraceChannel() {
    static TraceChannel root("", nullptr, kTraceLevelOn);
    return &root;
}

TraceChannel* GetAllocatorTraceChannel() {
    // Asking for the root here finishes its construction first, so the root is also destroyed
    // after this channel.
    static TraceChannel channel("Allocator", GetRootTraceChannel(), kTraceLevelNone);
    return &channel;
}

namespace {
// Root first, then "Allocator": built during static initialisation in this order.
TraceChannel* const s_staticChannels = GetAllocatorTraceChannel();
}  // namespace

TraceChannel* GetTraceChannelAt(uint32_t slot) {
    return slot < kTraceSlots ? g_channels[slot] : nullptr;
}

uint32_t GetLiveTraceChannelCount() {
    return g_liveChannels;
}

// --- backends ---

TraceBackend::~TraceBackend() {}

// Because this is noexcept, a null result makes the new expression yield null without running the
// constructor. TraceV therefore tests the backend it gets.
void* TraceBackend::operator new(size_t size) noexcept {
    return GetDefaultAllocator()->Alloc(size, GetTraceLogTag());
}

void TraceBackend::operator delete(void* p) noexcept {
    GetDefaultAllocator()->Free(p);
}

void TraceBackend_Std::WriteText(const char* text) {
    std::fputs(text, stdout);
    PlatformDebugOutput(text);
}

TraceBackend* GetTraceBackend() {
    if (g_backend == nullptr) g_backend = new TraceBackend_Std;
    return g_backend;
}

void SetTraceBackend(TraceBackend* backend) {
    // Installing the current backend again would otherwise delete the object in use. Null is
    // allowed and makes the next GetTraceBackend create the standard one.
    if (backend == g_backend) return;
    TraceBackend* previous = g_backend;
    g_backend = backend;
    delete previous;
}

void FlushTraceOutput() {
    std::fflush(stdout);
}

// --- writing ---

void Trace(uint32_t id, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (g_liveChannels == 0) {
        // Static destruction removed every channel; trace through a temporary one.
        TraceChannel temporary("StaticDtor", nullptr, kTraceLevelOn);
        // The temporary's slot replaces the caller's id, whose channels are gone. Its destructor
        // at the end of this block brings the live count back to 0 and deletes the backend made
        // for the message.
        TraceV(temporary.GetSlot(), fmt, args);
    } else {
        TraceV(id, fmt, args);
    }
    va_end(args);
}

void TracePrintf(const char* fmt, ...) {
    char text[kTraceBufferSize];
    bool cut = false;
    va_list args;
    va_start(args, fmt);
    size_t length = FormatBounded(text, fmt, args, &cut);
    va_end(args);
    if (cut) MarkCut(text, length);
    // With no backend installed a local one is used, so no backend object is allocated and
    // g_backend stays null.
    if (g_backend != nullptr) {
        g_backend->WriteText(text);
    } else {
        TraceBackend_Std standard;
        standard.WriteText(text);
    }
}

}  // namespace vorn

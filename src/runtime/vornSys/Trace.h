// Trace channels with levels, and the replaceable trace output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vornSys/PrintfFormat.h"

namespace vorn {

enum TraceLevel : uint32_t { kTraceLevelNone = 0, kTraceLevelOn = 1, kTraceLevelOff = 2 };

enum : uint32_t {
    kTraceSlots = 1024,
    kTraceSlotBits = 10,
    kTraceSlotMask = 0x3FF,
    kTraceIdMask = 0x3FFFFFFF,  // three slot groups, outermost in bits 20..29
    kTraceBufferSize = 2048,    // a message keeps at most 2047 characters
};

// A named channel in the channel table. A channel without an explicit level
// takes its parent's effective level.
class TraceChannel {
public:
    TraceChannel(const char* name, TraceChannel* parent, uint32_t level);
    ~TraceChannel();
    TraceChannel(const TraceChannel&) = delete;
    TraceChannel& operator=(const TraceChannel&) = delete;

    // The trace id of this channel; 0 (no channel) if the table was full.
    uint32_t GetSlot() const { return slot_ < kTraceSlots ? slot_ : 0; }
    TraceChannel* GetParent() const { return parent_; }
    const char* GetName() const { return name_; }
    uint32_t GetLevel() const { return level_; }
    uint32_t GetEffectiveLevel() const;

private:
    friend void SetChannelLevel(TraceChannel* channel, uint32_t level);

    uint32_t slot_;
    TraceChannel* parent_;
    const char* name_;
    uint32_t level_;
};

void SetChannelLevel(TraceChannel* channel, uint32_t level);

// Combines up to three slots into one id, outermost first.
constexpr uint32_t MakeTraceId(uint32_t outer, uint32_t middle, uint32_t inner) {
    return ((outer & kTraceSlotMask) << 20) | ((middle & kTraceSlotMask) << 10) |
           (inner & kTraceSlotMask);
}
bool IsTraceEnabled(uint32_t id);

TraceChannel* GetRootTraceChannel();
TraceChannel* GetAllocatorTraceChannel();
TraceChannel* GetTraceChannelAt(uint32_t slot);  // null when the slot is free
uint32_t GetLiveTraceChannelCount();

// Trace output. Backends are allocated with the "TraceLog" tag.
class TraceBackend {
public:
    virtual void WriteText(const char* text) = 0;
    virtual ~TraceBackend();

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;
};

// Standard output and the debugger.
class TraceBackend_Std : public TraceBackend {
public:
    void WriteText(const char* text) override;
};

// The current backend, made when there is none.
TraceBackend* GetTraceBackend();
// Installs a backend and deletes the previous one.
void SetTraceBackend(TraceBackend* backend);

// A channel message, written only when the id is enabled: "[Name] text\n".
void Trace(uint32_t id, const char* fmt, ...) VORN_PRINTF_FORMAT(2, 3);
// Raw text to the current backend: no prefix, no line end, no channel test.
void TracePrintf(const char* fmt, ...) VORN_PRINTF_FORMAT(1, 2);
// Flushes the buffered trace output.
void FlushTraceOutput();

}  // namespace vorn

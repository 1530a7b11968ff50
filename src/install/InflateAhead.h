// Inflating the packed files of a Files pass ahead of their copy, on worker
// threads, in the pass's order and up to a bound of memory in flight. The
// install thread stays the only writer: it takes each file's bytes here when
// its copy comes, or streams the file itself as before when they are not
// here. Workers touch no file and no global of the transfer; each opens its
// own packed file (the memory file system's lookups are read-only).
#pragma once

#include <windows.h>

#include <cstdint>

class FILESYSTEM;
namespace vorn {
class XMLTreeNode;
}

// Inflated bytes that may be held at once, done, being made or being
// written. A file larger than this is never taken ahead: it streams in 1 MiB
// chunks as before. The bound is what the read-ahead adds to the peak
// private bytes; the build may set it (ORVANE_INFLATE_AHEAD_MIB).
#ifndef ORVANE_INFLATE_AHEAD_MIB
#define ORVANE_INFLATE_AHEAD_MIB 64
#endif
constexpr uint32_t kInflateAheadBytes = uint32_t(ORVANE_INFLATE_AHEAD_MIB) << 20;

// Whether InstallFiles reads ahead; set by the build (ORVANE_INFLATE_AHEAD),
// and by tests that need the path whatever the build chose.
extern bool g_InflateAheadEnabled;

// Starts reading ahead the File entries of files whose source is a packed
// file of fs, in their order, with at most bound bytes in flight. False when
// nothing was started (nothing to take ahead, no memory, no thread); the
// copies then stream as before. Only one read-ahead runs at a time.
bool StartInflateAhead(const vorn::XMLTreeNode* files, FILESYSTEM* fs,
                       uint32_t bound = kInflateAheadBytes);
// Stops the workers (each ends the file it inflates) and frees every buffer.
// Safe to call when none runs.
void StopInflateAhead();

// Reads a Files pass ahead while it lives, when g_InflateAheadEnabled.
class InflateAheadRun {
public:
    InflateAheadRun(const vorn::XMLTreeNode* files, FILESYSTEM* fs) {
        if (g_InflateAheadEnabled) StartInflateAhead(files, fs);
    }
    ~InflateAheadRun() { StopInflateAhead(); }
    InflateAheadRun(const InflateAheadRun&) = delete;
    InflateAheadRun& operator=(const InflateAheadRun&) = delete;
};

// The most bytes held in flight since the last start; for the bound's tests.
uint64_t GetInflateAheadPeakBytes();

// One file's bytes taken from the read-ahead, given back when it goes.
// It must go before the read-ahead stops.
class InflatedFile {
public:
    // Takes source's bytes when the read-ahead of fs has (or is making)
    // them, waiting for a worker that is on it; otherwise holds nothing, and
    // the caller streams the file. Files of the plan that come before source
    // and were not taken are dropped.
    InflatedFile(FILESYSTEM* fs, const WCHAR* source);
    ~InflatedFile();
    InflatedFile(const InflatedFile&) = delete;
    InflatedFile& operator=(const InflatedFile&) = delete;

    explicit operator bool() const { return held_; }
    uint32_t GetLength() const { return size_; }
    // The next count bytes, in order; null when the file's data was damaged
    // (its stream failed, ended early or its checksum did not hold).
    const char* Next(uint32_t count);

private:
    bool held_ = false;
    bool damaged_ = false;
    uint32_t slot_ = 0;
    uint32_t size_ = 0;
    uint32_t offset_ = 0;
    const char* data_ = nullptr;
};

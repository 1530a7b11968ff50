#include "config/MemFileSystem.h"

#include <zlib.h>
#ifdef ORVANE_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>

#include "vornSys/AsciiCase.h"

namespace {

// Bounded so that a name field without a NUL still ends inside its record.
uint32_t NameLength(const char* name) {
    const void* nul = memchr(name, 0, kSfxiNameMax);
    return nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - name) : kSfxiNameMax;
}

// Orders names by their folded bytes, a shorter name before the longer one
// it starts; equal under EqualsAsciiNoCase exactly when this gives 0.
int CompareNamesNoCase(const char* a, uint32_t aLength, const char* b, uint32_t bLength) {
    uint32_t n = aLength < bLength ? aLength : bLength;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t x = vorn::AsciiLower(static_cast<uint8_t>(a[i]));
        uint8_t y = vorn::AsciiLower(static_cast<uint8_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

// zlib's state goes through the global operator new like every other
// allocation of the program.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
    if (size != 0 && items > static_cast<size_t>(-1) / size) return Z_NULL;
    return ::operator new(static_cast<size_t>(items) * size, std::nothrow);
}

void ZFree(voidpf, voidpf address) {
    ::operator delete(address);
}

#ifdef ORVANE_HAVE_LIBDEFLATE
// An entry up to this size is inflated in one call into a buffer of its
// own when the reader asks for less than the whole. The buffer is the only
// memory that grows with the entry: at 4 MiB the peak private bytes of a
// 1 GiB setup rose by 11 %, so it stays at the installer's copy chunk.
constexpr uint32_t kWholeInflateBytes = 1u << 20;

void* DeflateAlloc(size_t size) {
    return ::operator new(size, std::nothrow);
}

void DeflateFree(void* address) {
    ::operator delete(address);
}

// Inflates the whole zlib stream into out, which must come out exactly
// size bytes with its Adler-32 right. Only streams with the full 32 KiB
// window: for those both inflaters accept the same streams, so one that
// this refuses is left to zlib, whose verdict and partial output stand.
bool InflateWhole(const uint8_t* in, uint32_t inSize, void* out, uint32_t size) {
    if (inSize < 2 || (in[0] >> 4) != 7) return false;
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) return false;
    libdeflate_result result = libdeflate_zlib_decompress(inflater, in, inSize, out, size, nullptr);
    libdeflate_free_decompressor(inflater);
    return result == LIBDEFLATE_SUCCESS;
}
#endif

class MEMFSFILE final : public FSFILE {
public:
    explicit MEMFSFILE(const SfxiEntry* entry) : entry_(entry) {
        memset(&stream_, 0, sizeof(stream_));
    }

    bool Init() {
        stream_.zalloc = ZAlloc;
        stream_.zfree = ZFree;
        if (inflateInit(&stream_) != Z_OK) return false;
        stream_.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(entry_ + 1));
        stream_.avail_in = entry_->compressedSize;
        return true;
    }

    uint32_t Read(void* buffer, uint32_t size) override {
        if (state_ != kReading || size == 0) return 0;
        // Never inflate past the stated size: a stream that goes on is damaged,
        // and stopping here also lets zlib check the trailer at exactly that size.
        uint32_t left = entry_->uncompressedSize - produced_;
        uint32_t want = size < left ? size : left;
#ifdef ORVANE_HAVE_LIBDEFLATE
        if (produced_ == 0 && !triedWhole_) {
            triedWhole_ = true;
            if (InflateWholeFirst(buffer, want)) return want;
        }
        if (whole_) {
            memcpy(buffer, whole_ + produced_, want);
            produced_ += want;
            if (produced_ == entry_->uncompressedSize) End();
            return want;
        }
#endif
        stream_.next_out = static_cast<Bytef*>(buffer);
        stream_.avail_out = want;
        int result = inflate(&stream_, Z_FINISH);
        uint32_t count = want - stream_.avail_out;
        produced_ += count;
        if (result == Z_STREAM_END) {
            state_ = kEnded;
            return count;
        }
        // With the finishing flush a full buffer short of the end is Z_BUF_ERROR.
        bool full = produced_ == entry_->uncompressedSize;
        bool moreToCome = (result == Z_OK || result == Z_BUF_ERROR) && stream_.avail_out == 0;
        if (full || !moreToCome) {
            // Damaged data, a missing end, or a checksum that fails at the stated
            // size. Holding back the last byte keeps the read that would complete
            // the file short, so a caller comparing counts cannot take it as whole.
            state_ = kFailed;
            if (full && count > 0) --count;
        }
        return count;
    }

    uint32_t GetSize() override {
        return entry_->uncompressedSize;
    }

    bool IsWhole() override {
        if (state_ == kReading && produced_ == entry_->uncompressedSize) {
            // Nothing is left to produce: the stream must end here.
            Bytef none = 0;
            stream_.next_out = &none;
            stream_.avail_out = 0;
            state_ = inflate(&stream_, Z_FINISH) == Z_STREAM_END ? kEnded : kFailed;
        }
        return state_ == kEnded && produced_ == entry_->uncompressedSize;
    }

    void Close() override {
        inflateEnd(&stream_);
        delete[] whole_;
        delete this;
    }

private:
    enum State { kReading, kEnded, kFailed };

    void End() {
        state_ = kEnded;
        delete[] whole_;
        whole_ = nullptr;
    }

#ifdef ORVANE_HAVE_LIBDEFLATE
    // The one-call inflate, straight into the reader's buffer when it takes
    // the whole entry, else into a bounded buffer of the entry's own. False
    // leaves everything to the streaming inflate, from the start.
    bool InflateWholeFirst(void* buffer, uint32_t want) {
        const uint32_t total = entry_->uncompressedSize;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(entry_ + 1);
        if (total == 0) return false;
        if (want == total) {
            if (!InflateWhole(in, entry_->compressedSize, buffer, total)) return false;
            produced_ = total;
            End();
            return true;
        }
        if (total > kWholeInflateBytes) return false;
        whole_ = new (std::nothrow) uint8_t[total];
        if (whole_ && !InflateWhole(in, entry_->compressedSize, whole_, total)) {
            delete[] whole_;
            whole_ = nullptr;
        }
        return false;
    }
#endif

    const SfxiEntry* entry_;
    z_stream stream_;
    uint32_t produced_ = 0;
    State state_ = kReading;
    uint8_t* whole_ = nullptr;  // the entry inflated in one call; read from here
    bool triedWhole_ = false;
};

class MEMFILESYSTEM final : public FILESYSTEM {
public:
    MEMFILESYSTEM(const void* archive, uint32_t size)
        : archive_(static_cast<const uint8_t*>(archive)) {
        const SfxiHeader* header = reinterpret_cast<const SfxiHeader*>(archive_);
        if (size < sizeof(SfxiHeader) || header->magic != kSfxiMagic) return;
        entryCount_ = header->entryCount;
        end_ = header->totalSize < size ? header->totalSize : size;
    }

    ~MEMFILESYSTEM() { delete[] index_; }

    // Indexes the entries the lookups can reach: the first entryCount ones,
    // up to the first that does not fit. Sorted by folded name, and by
    // position among equal names, so that the first of them is found as the
    // walk in archive order found it. False only when the allocation fails.
    bool BuildIndex() {
        // Every entry takes its record and at least one stream byte, which
        // bounds the count whatever the header claims.
        uint32_t room = end_ > kSfxiFirstEntry ? end_ - kSfxiFirstEntry : 0;
        uint32_t most = room / (static_cast<uint32_t>(sizeof(SfxiEntry)) + 1);
        uint32_t capacity = entryCount_ < most ? entryCount_ : most;
        if (capacity == 0) return true;
        index_ = new (std::nothrow) IndexEntry[capacity];
        if (!index_) return false;
        uint32_t position = kSfxiFirstEntry;
        for (uint32_t i = 0; i < capacity; ++i) {
            const SfxiEntry* entry = EntryAt(position);
            if (!entry) break;
            index_[indexCount_++] = {position, NameLength(entry->name)};
            position = NextPosition(position, entry);
        }
        std::sort(index_, index_ + indexCount_, [this](const IndexEntry& a, const IndexEntry& b) {
            int order = CompareNamesNoCase(NameAt(a), a.nameLength, NameAt(b), b.nameLength);
            return order != 0 ? order < 0 : a.position < b.position;
        });
        return true;
    }

    bool FindFile(const char* pattern, char* nameBuffer) override {
        if (entryCount_ == 0) return false;
        uint32_t position = kSfxiFirstEntry;
        if (nameBuffer[0] != 0) {
            const IndexEntry* cursor = Lookup(nameBuffer, NameLength(nameBuffer));
            if (!cursor) return false;
            position = NextPosition(cursor->position, EntryAt(cursor->position));
        }
        // Bounded by the archive's end rather than the entry count, as the
        // enumeration always has been.
        while (const SfxiEntry* entry = EntryAt(position)) {
            uint32_t length = NameLength(entry->name);
            if (MatchArchivePattern(pattern, entry->name, length)) {
                memcpy(nameBuffer, entry->name, length);
                nameBuffer[length] = 0;
                return true;
            }
            position = NextPosition(position, entry);
        }
        return false;
    }

    FSFILE* OpenFile(const FSWCHAR* name) override {
        char ansi[kSfxiNameSize];
        if (!ConvertWideToAnsi(name, ansi, sizeof(ansi))) return nullptr;
        const IndexEntry* found = Lookup(ansi, static_cast<uint32_t>(strlen(ansi)));
        if (!found) return nullptr;
        MEMFSFILE* file = new (std::nothrow) MEMFSFILE(EntryAt(found->position));
        if (!file) return nullptr;
        if (!file->Init()) {
            file->Close();
            return nullptr;
        }
        return file;
    }

    bool GetEntrySize(const FSWCHAR* name, uint32_t* size) override {
        char ansi[kSfxiNameSize];
        if (!ConvertWideToAnsi(name, ansi, sizeof(ansi))) return false;
        const IndexEntry* found = Lookup(ansi, static_cast<uint32_t>(strlen(ansi)));
        if (!found) return false;
        *size = EntryAt(found->position)->uncompressedSize;
        return true;
    }

    void Release() override { delete this; }

private:
    struct IndexEntry {
        uint32_t position;
        uint32_t nameLength;
    };

    const char* NameAt(const IndexEntry& item) const {
        return reinterpret_cast<const SfxiEntry*>(archive_ + item.position)->name;
    }

    // The first entry in archive order with this name, case folded; null
    // when there is none.
    const IndexEntry* Lookup(const char* name, uint32_t length) const {
        const IndexEntry* begin = index_;
        const IndexEntry* end = begin + indexCount_;
        const IndexEntry* first = std::lower_bound(begin, end, 0, [&](const IndexEntry& item, int) {
            return CompareNamesNoCase(NameAt(item), item.nameLength, name, length) < 0;
        });
        if (first == end ||
            CompareNamesNoCase(NameAt(*first), first->nameLength, name, length) != 0)
            return nullptr;
        return first;
    }

    // The entry at position when its record and its data lie wholly inside the
    // archive, else null: an entry that does not fit ends every walk. So does an
    // empty stream, which no writer produces (a zlib stream is never empty) and
    // which would otherwise make the two walks disagree on where the next entry is.
    const SfxiEntry* EntryAt(uint32_t position) const {
        if (position > end_ || end_ - position < sizeof(SfxiEntry)) return nullptr;
        const SfxiEntry* entry = reinterpret_cast<const SfxiEntry*>(archive_ + position);
        uint32_t room = end_ - position - static_cast<uint32_t>(sizeof(SfxiEntry));
        if (entry->compressedSize == 0 || entry->compressedSize > room) return nullptr;
        return entry;
    }

    static uint32_t NextPosition(uint32_t position, const SfxiEntry* entry) {
        return position + static_cast<uint32_t>(sizeof(SfxiEntry)) + entry->compressedSize;
    }

    const uint8_t* archive_;
    uint32_t entryCount_ = 0;  // both stay 0 without the magic: an empty archive
    uint32_t end_ = 0;
    IndexEntry* index_ = nullptr;  // indexCount_ entries, see BuildIndex
    uint32_t indexCount_ = 0;
};

}  // namespace

namespace {

const char* LastDot(const char* text, uint32_t length) {
    for (uint32_t i = length; i > 0; --i) {
        if (text[i - 1] == '.') return text + i - 1;
    }
    return nullptr;
}

}  // namespace

bool MatchArchivePattern(const char* pattern, const char* name, uint32_t nameLength) {
    uint32_t patternLength = static_cast<uint32_t>(strlen(pattern));
    const char* patternDot = LastDot(pattern, patternLength);
    const char* nameDot = LastDot(name, nameLength);
    uint32_t patternBase = patternDot ? static_cast<uint32_t>(patternDot - pattern) : patternLength;
    uint32_t nameBase = nameDot ? static_cast<uint32_t>(nameDot - name) : nameLength;

    if (patternDot && nameDot && patternBase + 1 < patternLength) {
        const char* p = patternDot + 1;
        const char* pEnd = pattern + patternLength;
        const char* n = nameDot + 1;
        const char* nEnd = name + nameLength;
        for (;;) {
            if (n == nEnd) return false;
            if (*p == '*') break;
            if (*p != *n && *p != '?') return false;
            ++p;
            ++n;
            if (p == pEnd) break;
        }
    }

    uint32_t k = patternBase < nameBase ? patternBase : nameBase;
    for (uint32_t i = 0; i < k; ++i) {
        if (pattern[i] == '*') return true;
        if (pattern[i] != name[i] && pattern[i] != '?') return false;
    }
    return true;
}

FILESYSTEM* CreateMemFileSystem(const void* archive, uint32_t size) {
#ifdef ORVANE_HAVE_LIBDEFLATE
    // Set before any entry is opened; always the same two functions.
    libdeflate_set_memory_allocator(DeflateAlloc, DeflateFree);
#endif
    MEMFILESYSTEM* fs = new (std::nothrow) MEMFILESYSTEM(archive, size);
    if (fs && !fs->BuildIndex()) {
        fs->Release();
        return nullptr;
    }
    return fs;
}

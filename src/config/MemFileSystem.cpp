#include "config/MemFileSystem.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "vornSys/AsciiCase.h"

namespace {

// Bounded so that a name field without a NUL still ends inside its record.
uint32_t NameLength(const char* name) {
    const void* nul = memchr(name, 0, kSfxiNameMax);
    return nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - name) : kSfxiNameMax;
}

bool NamesEqualNoCase(const char* a, uint32_t aLength, const char* b, uint32_t bLength) {
    return aLength == bLength && vorn::EqualsAsciiNoCase(a, b, aLength);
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

    uint32_t GetSize() override { return entry_->uncompressedSize; }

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
        delete this;
    }

private:
    enum State { kReading, kEnded, kFailed };

    const SfxiEntry* entry_;
    z_stream stream_;
    uint32_t produced_ = 0;
    State state_ = kReading;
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

    bool FindFile(const char* pattern, char* nameBuffer) override {
        if (entryCount_ == 0) return false;
        uint32_t position = kSfxiFirstEntry;
        if (nameBuffer[0] != 0) {
            uint32_t cursorLength = NameLength(nameBuffer);
            bool found = false;
            for (uint32_t i = 0; i < entryCount_ && !found; ++i) {
                const SfxiEntry* entry = EntryAt(position);
                if (!entry) return false;
                position = NextPosition(position, entry);
                found = NamesEqualNoCase(entry->name, NameLength(entry->name), nameBuffer,
                                         cursorLength);
            }
            if (!found) return false;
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
        uint32_t length = static_cast<uint32_t>(strlen(ansi));
        uint32_t position = kSfxiFirstEntry;
        for (uint32_t i = 0; i < entryCount_; ++i) {
            const SfxiEntry* entry = EntryAt(position);
            if (!entry) return nullptr;
            if (NamesEqualNoCase(entry->name, NameLength(entry->name), ansi, length)) {
                MEMFSFILE* file = new (std::nothrow) MEMFSFILE(entry);
                if (!file) return nullptr;
                if (!file->Init()) {
                    file->Close();
                    return nullptr;
                }
                return file;
            }
            position = NextPosition(position, entry);
        }
        return nullptr;
    }

    void Release() override { delete this; }

private:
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
    return new (std::nothrow) MEMFILESYSTEM(archive, size);
}

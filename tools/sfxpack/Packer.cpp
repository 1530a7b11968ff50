/*
 * Resolves the inputs to a checked list of named items, cuts these into units, and lets worker
 * threads read and compress units while the calling thread alone writes the output. The two sides
 * share the slots, the counters next and written and the stop flag under one mutex and one
 * condition variable: a worker takes the next unit and fills its slot, and the writer empties the
 * slots in unit order. Sizes measured during collection decide the cuts. Lengths known only late,
 * such as the archive total, are filled in by seeking back, and the rename to the final name comes
 * last.
 */
#include "Packer.h"

#include <algorithm>
#include <cstddef>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include <zlib.h>

#include "Compressor.h"
#include "config/AnsiText.h"
#include "config/SfxiFormat.h"
#include "vornSys/AsciiCase.h"

namespace fs = std::filesystem;

namespace {

std::string Display(const fs::path& path) {
    return path.u8string();
}

FILE* OpenPath(const fs::path& path, bool write) {
#ifdef _WIN32
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

#ifndef _WIN32
// Strict UTF-8 to UTF-16; false on malformed input.
bool DecodeUtf8(const std::string& text, std::u16string& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        size_t extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        if (extra > 0 && i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // A value below the minimum for its length is an overlong form: C0 80 decodes to 0 with
        // one extra byte, and 0 < 0x80 rejects it. Surrogate code points are refused too, since
        // they stand for no character in UTF-8.
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            // Beyond 0xFFFF a surrogate pair is needed: for U+1F600 the rest is 0xF600, whose
            // upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return true;
}
#endif

std::string FoldCase(const std::string& name) {
    std::string folded = name;
    // The reader matches names this way, so two that fold alike are one.
    for (char& c : folded) c = static_cast<char>(vorn::AsciiLower(static_cast<uint8_t>(c)));
    return folded;
}

// Appends the item only after every test has passed, so a failure leaves items as it was. The
// status follows symbolic links, so a link to a regular file is accepted and stored under the
// link's own name.
bool AddFile(const fs::path& path, std::vector<PackItem>& items, std::string& error) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        error = Display(path) + ": not a regular file";
        return false;
    }
    PackItem item;
    item.path = path;
    item.size = fs::file_size(path, ec);
    if (ec) {
        error = Display(path) + ": cannot read its size";
        return false;
    }
    // MakeUnits and WriteArchive cast this size to 32 bits and rely on the limit; a file of
    // exactly UINT32_MAX bytes still passes.
    if (item.size > UINT32_MAX) {
        error = Display(path) + ": larger than 4 GiB, which an archive entry cannot hold";
        return false;
    }
    if (!ArchiveNameFor(path.filename(), item.name, error)) {
        error = Display(path) + ": " + error;
        return false;
    }
    items.push_back(std::move(item));
    return true;
}

bool ReadOrderFile(const fs::path& orderFile, std::vector<fs::path>& listed, std::string& error) {
    FILE* file = OpenPath(orderFile, false);
    if (!file) {
        error = Display(orderFile) + ": cannot open the order file";
        return false;
    }
    std::string line;
    int c;
    auto flush = [&]() {
        // Dropping the trailing carriage return makes files with CRLF line ends work. A line of
        // blanks then has no start and is skipped; "  b.txt \r" gives "b.txt".
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line[start] != '#')
            listed.push_back(orderFile.parent_path() / fs::u8path(line.substr(start)));
        line.clear();
    };
    while ((c = fgetc(file)) != EOF) {
        if (c == '\n')
            flush();
        else
            line.push_back(static_cast<char>(c));
    }
    flush();
    fclose(file);
    return true;
}

// Progress for big inputs on an interactive stderr only: logs stay clean.
class Progress {
public:
    // The 64 MiB minimum also keeps total_ above zero whenever active_ is set, which the division
    // in Advance depends on.
    Progress(bool wanted, uint64_t total)
        : active_(wanted && total >= (64u << 20) && isatty(2)), total_(total) {}
    // Takes no lock of its own: the workers call it with the mutex of WriteArchive held, which
    // keeps done_ and shown_ consistent. It prints only when the whole percentage changes, so many
    // small units do not flood the terminal.
    void Advance(uint64_t bytes) {
        done_ += bytes;
        if (!active_) return;
        unsigned percent = static_cast<unsigned>(done_ * 100 / total_);
        if (percent == shown_) return;
        shown_ = percent;
        fprintf(stderr, "\rsfxpack: %3u%% of %llu MiB", percent,
                static_cast<unsigned long long>(total_ >> 20));
        fflush(stderr);
    }
    ~Progress() {
        if (active_ && shown_ != ~0u) fputc('\n', stderr);
    }

private:
    bool active_;
    uint64_t total_;
    uint64_t done_ = 0;
    unsigned shown_ = ~0u;
};

// One job of a compression thread: a whole entry, or one piece of one.
struct Unit {
    size_t item;
    uint64_t offset;  // of the piece in its file
    uint32_t size;
    bool whole;  // the entry's complete zlib stream
    bool first;
    bool last;
};

// A worker fills a slot under the mutex and sets done, and the writer then takes it. A non-empty
// error is the mark of failure; adler stays 1 for a whole entry, where the writer does not use it.
struct Slot {
    std::vector<uint8_t> data;
    uint32_t adler = 1;  // of a piece's input, for the entry's trailer
    std::string error;
    bool done = false;
};

// The earlier input a piece may refer back to: deflate's whole window.
constexpr size_t kHistoryBytes = 32768;
// What a zlib header says for the best compression, as a whole stream has it.
constexpr uint8_t kZlibHeader[2] = {0x78, 0xDA};

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

// The check record of an archive with this final header and these records.
std::vector<uint8_t> MakeCheckRecord(const SfxiHeader& header,
                                     const std::vector<SfxiEntry>& records,
                                     const std::vector<uint32_t>& streamCrcs) {
    // This CRC runs over the raw bytes of the header and then the records in storage order. Both
    // must already hold their final sizes, or the value would not match what is on disk.
    uLong directory = crc32(0, reinterpret_cast<const Bytef*>(&header), sizeof(header));
    for (const SfxiEntry& entry : records)
        directory = crc32(directory, reinterpret_cast<const Bytef*>(&entry), sizeof(entry));
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(SfxiCheckRecordSize(header.entryCount)));
    // Four words, one per entry and a closing CRC: with 3 entries that is 16 + 12 + 4 = 32 bytes.
    // The closing CRC covers everything before it, so it has to come last.
    AppendU32(out, kSfxiCheckMagic);
    AppendU32(out, static_cast<uint32_t>(SfxiCheckRecordSize(header.entryCount)));
    AppendU32(out, header.entryCount);
    AppendU32(out, static_cast<uint32_t>(directory));
    for (uint32_t crc : streamCrcs) AppendU32(out, crc);
    AppendU32(out, static_cast<uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size()))));
    return out;
}

bool SeekFile(FILE* file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// With 4 MiB pieces a 10 MiB file gives offsets 0, 4 and 8 MiB with sizes 4, 4 and 2; the third is
// last because 8 + 2 = 10. A file of exactly 4 MiB stays whole, one of 8 MiB gives two pieces and
// no empty third, and an empty file still gets one unit, without which it would have no entry.
std::vector<Unit> MakeUnits(const std::vector<PackItem>& items, uint32_t pieceBytes) {
    std::vector<Unit> units;
    for (size_t i = 0; i < items.size(); ++i) {
        uint64_t size = items[i].size;
        if (pieceBytes == 0 || size <= pieceBytes) {
            units.push_back({i, 0, static_cast<uint32_t>(size), true, true, true});
            continue;
        }
        for (uint64_t offset = 0; offset < size; offset += pieceBytes) {
            uint64_t n = size - offset < pieceBytes ? size - offset : pieceBytes;
            units.push_back(
                {i, offset, static_cast<uint32_t>(n), false, offset == 0, offset + n == size});
        }
    }
    return units;
}

// A piece that did not inflate back to its input would give a setup that
// fails only when it installs; the check costs little beside the compression.
bool PieceInflatesBack(const uint8_t* data, size_t size, size_t history, bool last,
                       const std::vector<uint8_t>& piece) {
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    // Negative window bits select raw deflate, as a piece has neither zlib header nor trailer; the
    // input before it goes in as the dictionary, since the piece may refer back to it.
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    // The spare byte lets a piece that inflates to more than size show itself in total_out, and
    // keeps the allocation from being empty.
    std::unique_ptr<uint8_t[]> check(new (std::nothrow) uint8_t[size + 1]);
    bool ok = check && (history == 0 || inflateSetDictionary(&stream, data - history,
                                                             static_cast<uInt>(history)) == Z_OK);
    if (ok) {
        stream.next_in = const_cast<Bytef*>(piece.data());
        stream.avail_in = static_cast<uInt>(piece.size());
        stream.next_out = check.get();
        stream.avail_out = static_cast<uInt>(size + 1);
        int result = inflate(&stream, Z_SYNC_FLUSH);
        // A middle piece must use up its input without ending the stream, for a reader would stop
        // at that end and lose the pieces after it; the last piece must give Z_STREAM_END.
        ok = result == (last ? Z_STREAM_END : Z_OK) && stream.avail_in == 0 &&
             stream.total_out == size && memcmp(check.get(), data, size) == 0;
    }
    inflateEnd(&stream);
    return ok;
}

// Runs on a worker without the lock: it opens the file itself, so no file position is shared
// between threads, and fills only the slot it is given. Every failure sets slot.error, which is
// how the writer learns of it.
bool CompressUnit(Compressor& compressor, const PackItem& item, const Unit& unit, Slot& slot) {
    FILE* file = OpenPath(item.path, false);
    if (!file) {
        slot.error = Display(item.path) + ": cannot open";
        return false;
    }
    // A piece at 4 MiB reads from 4194304 - 32768 = 4161536 on. With pieces smaller than the
    // window an early piece takes all the input before it, and a whole unit, at offset 0, takes
    // none.
    size_t history = unit.whole || unit.offset < kHistoryBytes ? static_cast<size_t>(unit.offset)
                                                               : kHistoryBytes;
    size_t size = unit.size;
    std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[history + size + 1]);
    if (!input) {
        fclose(file);
        slot.error = Display(item.path) + ": out of memory";
        return false;
    }
    bool read = SeekFile(file, unit.offset - history) &&
                fread(input.get(), 1, history + size, file) == history + size;
    // The end of the file is where it was measured.
    if (read && unit.last) read = fgetc(file) == EOF;
    fclose(file);
    if (!read) {
        slot.error = Display(item.path) + ": changed size or could not be read";
        return false;
    }
    const uint8_t* data = input.get() + history;
    if (unit.whole) {
        if (!compressor.Compress(data, size, slot.data)) {
            slot.error = Display(item.path) + ": compression failed";
            return false;
        }
        return true;
    }
    if (!compressor.CompressPiece(data, size, history, unit.last, slot.data) ||
        !PieceInflatesBack(data, size, history, unit.last, slot.data)) {
        slot.error = Display(item.path) + ": compression failed";
        return false;
    }
    slot.adler = adler32(1, data, static_cast<uInt>(size));
    return true;
}

}  // namespace

bool ArchiveNameFor(const fs::path& fileName, std::string& name, std::string& error) {
    char converted[4096];
#ifdef _WIN32
    std::wstring wide = fileName.wstring();
    bool ok = ConvertWideToAnsi(wide.c_str(), converted, sizeof(converted));
#else
    std::u16string wide;
    bool ok = DecodeUtf8(fileName.string(), wide) &&
              ConvertWideToAnsi(wide.c_str(), converted, sizeof(converted));
#endif
    if (!ok) {
        error = "the name does not convert to the ANSI code page";
        return false;
    }
    name = converted;
    if (name.empty()) {
        error = "empty name";
        return false;
    }
    if (name.size() > kSfxiNameMax) {
        error = "the name is longer than 255 bytes";
        return false;
    }
    return true;
}

bool CollectPackItems(const std::vector<fs::path>& inputs, const fs::path* orderFile,
                      std::vector<PackItem>& items, std::string& error) {
    items.clear();
    std::vector<fs::path> listed;
    if (orderFile && !ReadOrderFile(*orderFile, listed, error)) return false;
    for (const fs::path& path : listed) {
        if (!AddFile(path, items, error)) return false;
    }

    std::error_code ec;
    fs::path orderCanonical = orderFile ? fs::weakly_canonical(*orderFile, ec) : fs::path();
    std::vector<fs::path> listedCanonical;
    for (const fs::path& path : listed) listedCanonical.push_back(fs::weakly_canonical(path, ec));
    // Filters only the order file and the files it lists. An unlisted input given twice is not
    // dropped here; it reaches the duplicate test at the end and fails there.
    auto alreadyStored = [&](const fs::path& path) {
        fs::path canonical = fs::weakly_canonical(path, ec);
        if (orderFile && canonical == orderCanonical) return true;
        for (const fs::path& l : listedCanonical) {
            if (l == canonical) return true;
        }
        return false;
    };

    for (const fs::path& input : inputs) {
        if (fs::is_directory(input, ec)) {
            std::vector<fs::path> files;
            for (fs::directory_iterator it(input, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->is_directory(ec)) {
                    error = Display(it->path()) +
                            ": sub-folders cannot be stored (archive names are bare file names)";
                    return false;
                }
                files.push_back(it->path());
            }
            if (ec) {
                error = Display(input) + ": cannot list the folder";
                return false;
            }
            std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
                return a.filename().native() < b.filename().native();
            });
            for (const fs::path& file : files) {
                if (!alreadyStored(file) && !AddFile(file, items, error)) return false;
            }
        } else if (!alreadyStored(input) && !AddFile(input, items, error)) {
            return false;
        }
    }

    // The names are tested once the list is complete, because the map keeps pointers into items
    // that further appends could invalidate. Readme.txt and README.TXT both fold to readme.txt,
    // and the message names both files.
    std::map<std::string, const PackItem*> seen;
    for (const PackItem& item : items) {
        auto inserted = seen.emplace(FoldCase(item.name), &item);
        if (!inserted.second) {
            error = Display(item.path) + ": same name as " + Display(inserted.first->second->path) +
                    " (archive names ignore case)";
            return false;
        }
    }
    return true;
}

bool WriteArchive(const std::vector<PackItem>& items, const fs::path& output,
                  const PackOptions& options, std::string& error) {
    if (items.size() > UINT32_MAX) {
        error = "too many files";
        return false;
    }
    fs::path temporary = output;
    temporary += ".partial";
    FILE* out = OpenPath(temporary, true);
    if (!out) {
        error = Display(output) + ": cannot create";
        return false;
    }

    const std::vector<Unit> units = MakeUnits(items, options.pieceBytes);
    unsigned jobs = options.jobs ? options.jobs : std::thread::hardware_concurrency();
    if (jobs == 0) jobs = 1;
    if (jobs > units.size()) jobs = units.empty() ? 1 : static_cast<unsigned>(units.size());
    // Bounds the memory held by finished units waiting for their turn.
    const size_t window = static_cast<size_t>(jobs) * 2;

    uint64_t totalInput = 0;
    for (const PackItem& item : items) totalInput += item.size;
    Progress progress(options.progress, totalInput);

    std::vector<Slot> slots(units.size());
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    size_t written = 0;
    bool stop = false;

    auto worker = [&]() {
        std::unique_ptr<Compressor> compressor = Compressor::Create();
        for (;;) {
            size_t index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // A worker may run only a window ahead of the writer: with 8 jobs the window is
                // 16, so after 3 written units the highest index it may take is 18. With no units
                // left, or after stop, it ends.
                changed.wait(
                    lock, [&] { return stop || next >= units.size() || next < written + window; });
                if (stop || next >= units.size()) return;
                index = next++;
            }
            Slot result;
            // Reading and compressing happen outside the lock, into a local slot, so that the
            // threads run in parallel; the swap below moves the buffers without a copy. The return
            // value is not needed, as a failure leaves its text in result.error.
            CompressUnit(*compressor, items[units[index].item], units[index], result);
            std::lock_guard<std::mutex> lock(mutex);
            slots[index].data.swap(result.data);
            slots[index].error.swap(result.error);
            slots[index].adler = result.adler;
            slots[index].done = true;
            progress.Advance(units[index].size);
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs; ++i) threads.emplace_back(worker);

    SfxiHeader header = {kSfxiMagic, 0, static_cast<uint32_t>(items.size())};
    uint64_t total = 0;
    bool ok = true;
    // Appends to the archive; false, with the error set, at the 4 GiB limit
    // or a failed write.
    auto put = [&](const void* data, size_t size, const PackItem* item) {
        // total is both the archive size and the write position. Only the header passes a null
        // item, and it comes first, far below the limit, so the message never reads through null.
        total += size;
        if (total > UINT32_MAX) {
            error = Display(item->path) + ": the archive would pass 4 GiB";
            return false;
        }
        if (size && fwrite(data, size, 1, out) != 1) {
            error = Display(output) + ": write failed";
            return false;
        }
        return true;
    };
    ok = put(&header, sizeof(header), nullptr);
    // What the check record after the data holds: each record as it ends up
    // on disk, and a CRC of each entry's stream.
    std::vector<SfxiEntry> records;
    std::vector<uint32_t> streamCrcs;
    uint32_t streamCrc = 0;
    auto putStream = [&](const void* data, size_t size, const PackItem* item) {
        streamCrc = static_cast<uint32_t>(
            crc32(streamCrc, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
        return put(data, size, item);
    };
    uint64_t recordAt = 0;
    uint64_t streamBytes = 0;
    uint32_t adler = 1;
    for (size_t u = 0; ok && u < units.size(); ++u) {
        std::vector<uint8_t> data;
        uint32_t pieceAdler;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return slots[u].done; });
            if (!slots[u].error.empty()) {
                error = slots[u].error;
                ok = false;
                break;
            }
            data.swap(slots[u].data);
            pieceAdler = slots[u].adler;
            // Raising written moves the window on; without the wake-up, workers waiting at its end
            // would sleep on.
            written = u + 1;
            changed.notify_all();
        }
        const Unit& unit = units[u];
        const PackItem& item = items[unit.item];
        if (unit.first) {
            SfxiEntry entry;
            // Zeroing clears the rest of the name field and any padding, so that the bytes on disk
            // and in the directory CRC depend on the input alone.
            memset(&entry, 0, sizeof(entry));
            memcpy(entry.name, item.name.data(), item.name.size());
            entry.uncompressedSize = static_cast<uint32_t>(item.size);
            // A pieced entry's stream length is known at its end.
            entry.compressedSize = unit.whole ? static_cast<uint32_t>(data.size()) : 0;
            recordAt = total;
            ok = put(&entry, sizeof(entry), &item);
            records.push_back(entry);
            streamCrc = 0;
            streamBytes = 0;
            adler = 1;
            if (ok && !unit.whole) {
                ok = putStream(kZlibHeader, sizeof(kZlibHeader), &item);
                streamBytes = sizeof(kZlibHeader);
            }
        }
        ok = ok && putStream(data.data(), data.size(), &item);
        if (ok && unit.whole) streamCrcs.push_back(streamCrc);
        if (!ok || unit.whole) continue;
        streamBytes += data.size();
        // adler32_combine joins two sums without the data and needs the input length of the second
        // part, so unit.size and not the compressed size.
        adler = static_cast<uint32_t>(adler32_combine(adler, pieceAdler, unit.size));
        if (!unit.last) continue;
        // The zlib format stores this sum with the high byte first, unlike the little-endian words
        // of the check record.
        const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                                    uint8_t(adler)};
        ok = putStream(trailer, sizeof(trailer), &item);
        streamBytes += sizeof(trailer);
        uint32_t compressedSize = static_cast<uint32_t>(streamBytes);
        // The copy in records must get the same length as the one on disk, as the directory CRC is
        // taken from the copy.
        records.back().compressedSize = compressedSize;
        streamCrcs.push_back(streamCrc);
        // Writes the length over the 0 left in the record, then goes back to total, the end of the
        // archive, so that the next entry is appended.
        if (ok && (!SeekFile(out, recordAt + offsetof(SfxiEntry, compressedSize)) ||
                   fwrite(&compressedSize, sizeof(compressedSize), 1, out) != 1 ||
                   !SeekFile(out, total))) {
            error = Display(output) + ": write failed";
            ok = false;
        }
    }
    {
        // Needed above all after a failure: workers waiting for the window to move would never
        // wake, and the joins below would hang.
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& thread : threads) thread.join();

    if (ok) {
        header.totalSize = static_cast<uint32_t>(total);
        // The check record lies past the total size, where readers that
        // stop there never look; it is not counted against the 4 GiB limit
        // of the data, only against the resource's own.
        std::vector<uint8_t> record = MakeCheckRecord(header, records, streamCrcs);
        if (total + record.size() > UINT32_MAX) {
            error = Display(output) + ": the archive would pass 4 GiB";
            ok = false;
        } else if (fwrite(record.data(), record.size(), 1, out) != 1) {
            error = Display(output) + ": write failed";
            ok = false;
        }
    }
    if (ok) {
        if (!SeekFile(out, 0) || fwrite(&header, sizeof(header), 1, out) != 1 || fflush(out) != 0) {
            error = Display(output) + ": write failed";
            ok = false;
        }
    }
    // Buffered data can still fail to reach the disk at close, so the result counts. The close
    // also has to come before the rename, as Windows does not rename a file that fopen still holds
    // open.
    if (fclose(out) != 0 && ok) {
        error = Display(output) + ": write failed";
        ok = false;
    }
    std::error_code ec;
    if (ok) {
        fs::rename(temporary, output, ec);
        if (ec) {
            error = Display(output) + ": cannot replace (" + ec.message() + ")";
            ok = false;
        }
    }
    if (!ok) fs::remove(temporary, ec);
    return ok;
}

// The Files pass with its packed files inflated ahead on worker threads,
// against the same pass without: the same bytes on disc, the same data error
// and roll-back for a damaged file, nothing left by a cancel while a worker
// runs, and the memory in flight held to its bound beside a 1 GiB file.
// Archives are made here in memory, with zlib, so that each case shows its
// sizes and its damage.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "TransferTestSupport.h"
#include "config/Archives.h"
#include "config/MemFileSystem.h"
#include "config/SfxiFormat.h"
#include "install/FileTransfer.h"
#include "install/InflateAhead.h"
#include "install/InstallPlan.h"
#include "install/Rollback.h"
#include "install/TransferInternal.h"
#include "vornSys/Allocator.h"
#include "vornXML/XMLTree.h"

namespace {

enum class Damage { kNone, kChecksum, kFlippedByte, kSizeTooLarge };

struct Packed {
    std::string name;
    std::string bytes;
    Damage damage = Damage::kNone;
};

// A resource archive of the given entries, each one zlib stream.
std::string MakeArchive(const std::vector<Packed>& entries) {
    std::string out(sizeof(SfxiHeader), '\0');
    for (const Packed& p : entries) {
        uLongf packedSize = compressBound(uLong(p.bytes.size()));
        std::string stream(packedSize, '\0');
        EXPECT_EQ(
            compress2(reinterpret_cast<Bytef*>(&stream[0]), &packedSize,
                      reinterpret_cast<const Bytef*>(p.bytes.data()), uLong(p.bytes.size()), 6),
            Z_OK);
        stream.resize(packedSize);
        SfxiEntry entry = {};
        memcpy(entry.name, p.name.data(), p.name.size());
        entry.uncompressedSize = uint32_t(p.bytes.size());
        entry.compressedSize = uint32_t(stream.size());
        if (p.damage == Damage::kChecksum) stream.back() ^= 0x5A;
        if (p.damage == Damage::kFlippedByte) stream[stream.size() / 2] ^= 0xFF;
        if (p.damage == Damage::kSizeTooLarge) entry.uncompressedSize += 1;
        out.append(reinterpret_cast<const char*>(&entry), sizeof(entry));
        out += stream;
    }
    SfxiHeader header = {kSfxiMagic, uint32_t(out.size()), uint32_t(entries.size())};
    memcpy(&out[0], &header, sizeof(header));
    return out;
}

std::string FilesOf(const std::vector<Packed>& entries) {
    std::string files;
    for (const Packed& p : entries) files += "<File Source=\"" + p.name + "\"/>";
    return files;
}

// Bytes that zlib packs to about a third: neither trivial nor random.
std::string Varied(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char("abcdefgh"[(x >> 16) & 7] + ((i >> 12) & 3));
    }
    return bytes;
}

// The archive's own file system, with two gates for the tests' certain
// points. Held: a worker's open of that file waits until the test releases
// it. Awaited: the pass's own open of that file to measure it (its second:
// the first is the read-ahead's plan) waits until a worker has opened it,
// so that the file is certainly taken ahead rather than streamed.
class GatedFileSystem final : public FILESYSTEM {
public:
    explicit GatedFileSystem(FILESYSTEM* inner) : inner_(inner) {}
    ~GatedFileSystem() {
        CloseHandle(entered_);
        CloseHandle(release_);
        CloseHandle(workerOpened_);
    }
    bool FindFile(const char* pattern, char* nameBuffer) override {
        return inner_->FindFile(pattern, nameBuffer);
    }
    FSFILE* OpenFile(const FSWCHAR* name) override {
        if (GetCurrentThreadId() != owner_) {
            if (awaited_ && wcscmp(name, awaited_) == 0) SetEvent(workerOpened_);
            if (held_ && wcscmp(name, held_) == 0) {
                SetEvent(entered_);
                WaitForSingleObject(release_, INFINITE);
            }
        } else if (awaited_ && wcscmp(name, awaited_) == 0 && ownerOpens_++ == 1) {
            EXPECT_EQ(WaitForSingleObject(workerOpened_, 30000), WAIT_OBJECT_0)
                << "no worker opened the awaited file";
        }
        return inner_->OpenFile(name);
    }
    void Release() override {}
    // Arms the awaited gate for the next pass; null: none.
    void Await(const WCHAR* name) {
        awaited_ = name;
        ownerOpens_ = 0;
        ResetEvent(workerOpened_);
    }
    void Hold(const WCHAR* name) { held_ = name; }

    HANDLE entered_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);

private:
    FILESYSTEM* inner_;
    const WCHAR* held_ = nullptr;
    const WCHAR* awaited_ = nullptr;
    int ownerOpens_ = 0;
    HANDLE workerOpened_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD owner_ = GetCurrentThreadId();
};

bool GoOn(double) {
    return true;
}

class InflateAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        root_ = MakeScratchFolder(L"inflate-ahead");
        install_ = root_ + L"\\Game";
        wcscpy(g_InstallPath, install_.c_str());
        saved_ = g_InflateAheadEnabled;
        ClearRollbackList();
    }
    void TearDown() override {
        g_InflateAheadEnabled = saved_;
        g_TransferCancelQuery = nullptr;
        g_PositionReport = nullptr;
        ClearRollbackList();
        if (fs_) fs_->Release();
        RemoveTree(root_);
    }
    // Mounts the archive (kept alive here) and makes the script of its files.
    FILESYSTEM* Mount(const std::vector<Packed>& entries) {
        if (fs_) fs_->Release();
        archive_ = MakeArchive(entries);
        fs_ = CreateMemFileSystem(archive_.data(), uint32_t(archive_.size()));
        return fs_;
    }
    const vorn::XMLTreeNode* Script(const std::string& files) {
        vorn::XMLTreeNode* root = UseScript(
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/></InstallTypes>"
            "<Install NumDisks=\"1\"><Files>" +
            files + "</Files></Install></OrvaneSetup>");
        if (!root || !LoadInstallTypes(root)) return nullptr;
        return root->FindChild("Install")->GetChild(0);
    }
    // One pass into a fresh folder, the read-ahead on or off.
    bool Pass(const vorn::XMLTreeNode* files, FILESYSTEM* fs, bool ahead) {
        RemoveTree(install_);
        ClearRollbackList();
        g_InflateAheadEnabled = ahead;
        g_BytesDone = 0;
        g_TransferFailed = false;
        g_TransferFailure[0] = 0;
        g_TransferDiscFull = false;
        return InstallFiles(files, fs, GoOn);
    }
    std::wstring root_, install_;
    std::string archive_;
    FILESYSTEM* fs_ = nullptr;
    bool saved_ = false;
};

TEST_F(InflateAheadTest, WritesTheSameBytesAsTheStreamedCopy) {
    // Sizes around the copy's chunk, the one-call inflate's own buffer and
    // the bound; the empty file is left to the copy's stream.
    const std::vector<Packed> entries = {
        {"empty.bin", ""},
        {"one.bin", "x"},
        {"chunk.bin", Varied(kCopyChunkBytes, 1)},
        {"chunk-plus.bin", Varied(kCopyChunkBytes + 1, 2)},
        {"Folder\\odd.bin", Varied(3 * kCopyChunkBytes + 12345, 3)},
        {"bound.bin", std::string(kInflateAheadBytes, 'b')},
        {"over-bound.bin", std::string(kInflateAheadBytes + 1, 'o')},
    };
    ASSERT_NE(Mount(entries), nullptr);
    GatedFileSystem fs(fs_);
    // The same source twice, the second time under another name.
    const std::string files = FilesOf(entries) + "<File Source=\"one.bin\" Target=\"again.bin\"/>";
    const vorn::XMLTreeNode* section = Script(files);
    ASSERT_NE(section, nullptr);

    ASSERT_TRUE(Pass(section, &fs, false));
    const auto streamed = ListTree(install_);
    fs.Await(L"chunk.bin");
    ASSERT_TRUE(Pass(section, &fs, true));
    const auto ahead = ListTree(install_);
    EXPECT_GT(GetInflateAheadPeakBytes(), 0u) << "nothing was inflated ahead";
    EXPECT_LE(GetInflateAheadPeakBytes(), uint64_t(kInflateAheadBytes));
    EXPECT_TRUE(ahead == streamed) << "the two ways wrote different trees";
    for (const Packed& p : entries) {
        auto found = ahead.find(p.name);
        ASSERT_NE(found, ahead.end()) << p.name;
        EXPECT_TRUE(found->second == p.bytes) << p.name;
    }
    EXPECT_EQ(ahead.count("again.bin"), 1u);
}

TEST_F(InflateAheadTest, TheTestProductCopiesAlike) {
    const vorn::XMLTreeNode* section =
        Script(R"(<File Source="hello.txt"/><File Source="shared.txt" Target="b\s.txt"/>)");
    ASSERT_NE(section, nullptr);
    GatedFileSystem fs(g_FileSysFs);
    ASSERT_TRUE(Pass(section, &fs, false));
    const auto streamed = ListTree(install_);
    fs.Await(L"hello.txt");
    ASSERT_TRUE(Pass(section, &fs, true));
    EXPECT_GT(GetInflateAheadPeakBytes(), 0u);
    EXPECT_TRUE(ListTree(install_) == streamed);
    EXPECT_EQ(streamed.at("hello.txt"), "hello from the payload\n");
}

// A file whose stream a worker finds damaged fails the pass with the same
// data error as the streamed copy, and the roll-back leaves the folder as
// it was: the file it replaced put back, the file before it gone.
TEST_F(InflateAheadTest, ADamagedFileIsTheDataErrorWithTheRollBack) {
    const struct {
        const char* what;
        Damage damage;
    } cases[] = {
        {"a checksum that fails at the end", Damage::kChecksum},
        {"a byte flipped mid-stream", Damage::kFlippedByte},
        {"a stored size one too large", Damage::kSizeTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Packed> entries = {
            {"first.bin", Varied(2 * kCopyChunkBytes + 7, 4)},
            {"bad.bin", Varied(3 * kCopyChunkBytes, 5), c.damage},
            {"last.bin", Varied(1000, 6)},
        };
        ASSERT_NE(Mount(entries), nullptr);
        GatedFileSystem fs(fs_);
        const vorn::XMLTreeNode* section = Script(FilesOf(entries));
        ASSERT_NE(section, nullptr);
        std::wstring texts[2];
        for (bool ahead : {false, true}) {
            SCOPED_TRACE(ahead ? "inflated ahead" : "streamed");
            RemoveTree(install_);
            CreateDirectoryW(install_.c_str(), nullptr);
            ASSERT_TRUE(WriteFileBytes(install_ + L"\\bad.bin", "the user's original"));
            const auto before = ListTree(install_);
            ClearRollbackList();
            g_InflateAheadEnabled = ahead;
            g_BytesDone = 0;
            g_TransferFailed = false;
            g_TransferFailure[0] = 0;
            // Ahead, a worker certainly finds the damage.
            fs.Await(ahead ? L"bad.bin" : nullptr);
            EXPECT_FALSE(InstallFiles(section, &fs, GoOn));
            EXPECT_TRUE(g_TransferFailed);
            EXPECT_FALSE(g_TransferDiscFull);
            texts[ahead] = g_TransferFailure;
            if (ahead) {
                EXPECT_GT(GetInflateAheadPeakBytes(), 0u);
            }
            EXPECT_FALSE(PathExists(install_ + L"\\last.bin")) << "the pass went on";
            RollBackInstalledFiles();
            EXPECT_TRUE(ListTree(install_) == before) << "the roll-back left a change";
        }
        EXPECT_FALSE(texts[1].empty());
        EXPECT_EQ(texts[1], texts[0]);
    }
}

GatedFileSystem* g_Gate = nullptr;
bool g_WorkerWasHeld = false;

// At the first cancel point: waits until a worker is inside the held
// file's open, then cancels while it is still there.
bool CancelWhileAWorkerIsHeld() {
    g_WorkerWasHeld = WaitForSingleObject(g_Gate->entered_, 30000) == WAIT_OBJECT_0;
    return true;
}

// The stop's report: lets the held worker go on with its inflate as the
// pass returns, and stops.
bool ReleaseAndStop(double) {
    SetEvent(g_Gate->release_);
    return false;
}

TEST_F(InflateAheadTest, ACancelWhileAWorkerRunsLeavesNothingOfIt) {
    std::vector<Packed> entries = {
        {"first.bin", Varied(3 * kCopyChunkBytes, 7)},
        {"second.bin", Varied(2 * kCopyChunkBytes, 8)},
        {"held.bin", Varied(8 * kCopyChunkBytes, 9)},
        {"after.bin", Varied(kCopyChunkBytes, 10)},
    };
    FILESYSTEM* archive = Mount(entries);
    ASSERT_NE(archive, nullptr);
    GatedFileSystem gate(archive);
    gate.Hold(L"held.bin");
    g_Gate = &gate;
    const vorn::XMLTreeNode* section = Script(FilesOf(entries));
    ASSERT_NE(section, nullptr);
    CreateDirectoryW(install_.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(install_ + L"\\first.bin", "the user's original"));
    const auto before = ListTree(install_);
    const auto rootBefore = ListTree(root_);
    // Once through with the gate open, so that nothing is allocated for the
    // first time below; then put back.
    g_InflateAheadEnabled = true;
    SetEvent(gate.release_);
    ASSERT_TRUE(InstallFiles(section, &gate, GoOn));
    RollBackInstalledFiles();
    ClearRollbackList();
    ASSERT_TRUE(ListTree(install_) == before);
    ResetEvent(gate.release_);
    ResetEvent(gate.entered_);
    vorn::HeapAllocator* heap = vorn::GetHeapAllocator();
    const uint32_t used = heap->GetUsedBytes();

    g_InflateAheadEnabled = true;
    g_BytesDone = 0;
    g_TransferFailed = false;
    g_TransferCancelQuery = CancelWhileAWorkerIsHeld;
    EXPECT_FALSE(InstallFiles(section, &gate, ReleaseAndStop));
    g_TransferCancelQuery = nullptr;
    g_Gate = nullptr;
    EXPECT_TRUE(g_WorkerWasHeld) << "no worker reached the held file";
    EXPECT_TRUE(g_TransferStopped);
    EXPECT_FALSE(g_TransferFailed);
    RollBackInstalledFiles();
    ClearRollbackList();
    // The pass has joined its workers and freed every buffer they made.
    EXPECT_EQ(heap->GetUsedBytes(), used) << "bytes left allocated after the pass";
    EXPECT_TRUE(ListTree(install_) == before);
    EXPECT_TRUE(ListTree(root_) == rootBefore) << "a file was left beside the folder";
}

uint32_t g_Baseline = 0;
uint32_t g_MostUsed = 0;
void SampleHeap(double) {
    g_MostUsed = std::max(g_MostUsed, vorn::GetHeapAllocator()->GetUsedBytes());
}

// A pass of a 1 GiB file among files that together pass the bound: the
// large one streams, the others are taken ahead, and the memory the pass
// holds stays within the bound and the copy's own needs, at every chunk.
TEST_F(InflateAheadTest, TheMemoryBoundHoldsBesideA1GiBFile) {
    const uint32_t kLarge = 1u << 30;
    std::vector<Packed> entries = {{"a.bin", Varied(24u << 20, 11)}};
    entries.push_back({"large.bin", std::string()});
    for (unsigned i = 0; i < 5; ++i)
        entries.push_back({"b" + std::to_string(i) + ".bin", Varied(20u << 20, 12 + i)});
    // The 1 GiB entry is packed from zeros in pieces, never held whole here.
    std::string largeStream;
    {
        std::string zeros(16u << 20, '\0');
        std::string packed;
        z_stream z = {};
        ASSERT_EQ(deflateInit(&z, 9), Z_OK);
        std::string out(1u << 20, '\0');
        for (uint32_t done = 0; done <= kLarge;) {
            bool last = done == kLarge;
            uint32_t n = last ? 0 : uint32_t(zeros.size());
            z.next_in = reinterpret_cast<Bytef*>(&zeros[0]);
            z.avail_in = n;
            int result;
            do {
                z.next_out = reinterpret_cast<Bytef*>(&out[0]);
                z.avail_out = uInt(out.size());
                result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                packed.append(out.data(), out.size() - z.avail_out);
            } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
            if (last) break;
            done += n;
        }
        deflateEnd(&z);
        largeStream = packed;
    }
    // Built by hand: the large entry's stream is the one packed above.
    std::string archive(sizeof(SfxiHeader), '\0');
    for (const Packed& p : entries) {
        std::string stream;
        SfxiEntry entry = {};
        memcpy(entry.name, p.name.data(), p.name.size());
        if (p.name == "large.bin") {
            stream = largeStream;
            entry.uncompressedSize = kLarge;
        } else {
            uLongf size = compressBound(uLong(p.bytes.size()));
            stream.resize(size);
            compress2(reinterpret_cast<Bytef*>(&stream[0]), &size,
                      reinterpret_cast<const Bytef*>(p.bytes.data()), uLong(p.bytes.size()), 1);
            stream.resize(size);
            entry.uncompressedSize = uint32_t(p.bytes.size());
        }
        entry.compressedSize = uint32_t(stream.size());
        archive.append(reinterpret_cast<const char*>(&entry), sizeof(entry));
        archive += stream;
    }
    SfxiHeader header = {kSfxiMagic, uint32_t(archive.size()), uint32_t(entries.size())};
    memcpy(&archive[0], &header, sizeof(header));
    archive_ = archive;
    fs_ = CreateMemFileSystem(archive_.data(), uint32_t(archive_.size()));
    ASSERT_NE(fs_, nullptr);
    GatedFileSystem fs(fs_);
    // The second small file is certainly taken ahead while the first is.
    fs.Await(L"b0.bin");
    const vorn::XMLTreeNode* section = Script(FilesOf(entries));
    ASSERT_NE(section, nullptr);

    RemoveTree(install_);
    g_InflateAheadEnabled = true;
    g_BytesDone = 0;
    g_TransferFailed = false;
    g_Baseline = g_MostUsed = vorn::GetHeapAllocator()->GetUsedBytes();
    g_PositionReport = SampleHeap;
    ASSERT_TRUE(InstallFiles(section, &fs, GoOn));
    g_PositionReport = nullptr;

    EXPECT_GE(GetInflateAheadPeakBytes(), 20u << 20) << "the small files were not taken ahead";
    EXPECT_LE(GetInflateAheadPeakBytes(), uint64_t(kInflateAheadBytes));
    // The bound, plus the copy's chunk, the large file's inflate state and
    // the plan; never the 1 GiB or the sum of the others (124 MiB).
    EXPECT_LE(g_MostUsed - g_Baseline, kInflateAheadBytes + (4u << 20))
        << "held at most " << (g_MostUsed - g_Baseline) / 1048576.0 << " MiB";
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(
        GetFileAttributesExW((install_ + L"\\large.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow, uint64_t(kLarge));
    DeleteFileW((install_ + L"\\large.bin").c_str());
    const auto tree = ListTree(install_);
    for (const Packed& p : entries) {
        if (p.name == "large.bin") continue;
        ASSERT_EQ(tree.count(p.name), 1u) << p.name;
        EXPECT_TRUE(tree.at(p.name) == p.bytes) << p.name;
    }
}

}  // namespace

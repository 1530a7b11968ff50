// The archive reader over small archives the packer wrote, archives with
// streams of other zlib writers, and damaged copies of them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveFixtures.h"
#include "config/MemFileSystem.h"

namespace {

// Keeps an archive's bytes and the filesystem over them together. The order of the members
// matters: bytes is declared first because fs is built from it, and the destructor releases fs
// while bytes still exists. FixtureBytes can't be copied, so neither can this, and fs is never
// released twice.
struct Mounted {
    explicit Mounted(const std::string& fixture)
        : bytes(ReadHostFile(FixtureDir() + "/" + fixture)),
          fs(CreateMemFileSystem(bytes.data(), bytes.size())) {}
    ~Mounted() {
        if (fs) fs->Release();
    }
    FixtureBytes bytes;
    FILESYSTEM* fs;
};

// FindFile leaves the name it found in the cursor and goes on behind it at the next call; a zeroed
// cursor starts at the first entry. The limit of 100 names keeps a search that never ends from
// hanging the test.
std::vector<std::string> Enumerate(FILESYSTEM* fs, const char* pattern) {
    std::vector<std::string> names;
    char cursor[kSfxiNameSize] = {};
    while (fs->FindFile(pattern, cursor) && names.size() < 100) names.push_back(cursor);
    return names;
}

// size is what GetSize announced and bytes is what the reads delivered; in a damaged archive the
// two can differ. If the open fails, everything stays at its defaults.
struct ReadResult {
    bool opened = false;
    uint32_t size = 0;
    std::string bytes;
    bool whole = false;  // IsWhole after the reads
};

// Reads the whole entry in chunks of the given size (0: one read of GetSize
// bytes), then checks that the stream stays at its end. The size query
// without an open must find the same entry, or none, in every case.
ReadResult ReadEntry(FILESYSTEM* fs, const FSWCHAR* name, uint32_t chunk) {
    ReadResult result;
    uint32_t queried = 0;
    const bool found = fs->GetEntrySize(name, &queried);
    FSFILE* file = fs->OpenFile(name);
    EXPECT_EQ(file != nullptr, found) << "the size query and the open disagree";
    if (!file) return result;
    result.opened = true;
    result.size = file->GetSize();
    EXPECT_EQ(result.size, queried);
    uint32_t step = chunk ? chunk : result.size;
    // One byte more than a step, so that an empty entry still has a real buffer and the one-byte
    // read after the end has room.
    std::vector<char> buffer(step + 1);
    for (;;) {
        uint32_t n = file->Read(buffer.data(), step);
        EXPECT_LE(n, step);
        result.bytes.append(buffer.data(), n);
        // A short read ends the loop. In one-read mode the chunk test ends it instead; for an
        // empty entry step is 0 there, and n < step could never become true.
        if (n < step || chunk == 0 || step == 0) break;
    }
    result.whole = file->IsWhole();
    // Asks for at least one byte, since a request for none would return 0 without showing anything
    // about the end.
    EXPECT_EQ(0u, file->Read(buffer.data(), step ? step : 1)) << "read after the end";
    file->Close();
    return result;
}

// The plain file to compare an entry with. Its name is UTF-8, while names inside the archive are
// in the code page: the same é is C3 A9 here and E9 there.
std::string DataFile(const char* utf8Name) {
    return ReadHostFile(FixtureDir() + "/data/" + utf8Name);
}

TEST(MemFileSystem, EnumerationFollowsArchiveOrderAndItsCursor) {
    Mounted archive("scripts.sfxi");
    ASSERT_TRUE(archive.fs);
    char cursor[kSfxiNameSize] = {};
    ASSERT_TRUE(archive.fs->FindFile("*.xml", cursor));
    EXPECT_STREQ("first.xml", cursor);
    ASSERT_TRUE(archive.fs->FindFile("*.xml", cursor));
    EXPECT_STREQ("second.xml", cursor);
    EXPECT_FALSE(archive.fs->FindFile("*.xml", cursor));
    EXPECT_STREQ("second.xml", cursor) << "a failed search leaves the cursor";
    EXPECT_FALSE(archive.fs->FindFile("*.xml", cursor)) << "an exhausted search stays so";
    // An empty first character is enough to start the search over; the rest of the old name may
    // stay.
    cursor[0] = 0;
    ASSERT_TRUE(archive.fs->FindFile("*.xml", cursor));
    EXPECT_STREQ("first.xml", cursor);

    // The cursor is found without regard to case; one not in the archive ends it.
    strcpy(cursor, "PICTURE.BMP");
    // PICTURE.BMP is located as picture.bmp, the second entry, so the next match for "*" is the
    // third.
    ASSERT_TRUE(archive.fs->FindFile("*", cursor));
    EXPECT_STREQ("second.xml", cursor);
    strcpy(cursor, "missing.xml");
    EXPECT_FALSE(archive.fs->FindFile("*", cursor));

    EXPECT_EQ((std::vector<std::string>{"first.xml", "picture.bmp", "second.xml"}),
              Enumerate(archive.fs, "*"));
}

TEST(MemFileSystem, PatternRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Base and extension are judged apart. With "*.t*" the name "a.tx" still has its x when the
    // star is reached and passes, while "a.t" has nothing left and fails. The extension test runs
    // one way: pattern "abc.t" takes "abc.txt", but pattern "abc.txt" doesn't take "abc.t".
    const Case cases[] = {
        {"*.xml", "data.xml", true},
        {"*.xml", "data.xmlx", true},  // the extension is compared as a prefix
        {"*.xml", "noext", true},      // a name without "." passes the extension test
        {"*.xml", "data.XML", false},  // with case
        {"*.xml", "data.xm", false},
        {"*.xml", "data.", false},
        {"*.xml", "a.b.xml", true},  // split at the last "."
        {"*.xml", "a.xml.bak", false},
        {"*.*", "a.txt", true},
        {"*.", "a.txt", true},  // an empty pattern extension passes
        {"*", "a.txt", true},
        {"", "a.txt", true},
        {"*.t*", "a.tx", true},
        {"*.t*", "a.t", false},  // the name's extension ran out before the "*"
        {"*.t?t", "a.tst", true},
        {"a?c.txt", "abc.txt", true},
        {"a?c.txt", "abd.txt", false},
        {"abc.txt", "ab.txt", true},      // only the shorter base is compared
        {"abc.txt", "abcdef.txt", true},  // in either direction
        {"abc.t", "abc.txt", true},
        {"abc.txt", "abc.t", false},
        {"x*.bmp", "xyz.bmp", true},
        {"x*.bmp", "y.bmp", false},
        {"Notes.txt", "notes.txt", false},
        {"*.txt", "Caf\xE9.txt", true},
        {"Caf\xE9.*", "Caf\xC9.txt", false},  // bytes above 127 exactly
    };
    for (const Case& c : cases) {
        // The name goes in with its length, while the pattern is passed as a NUL-terminated string
        // alone.
        EXPECT_EQ(c.match, MatchArchivePattern(c.pattern, c.name, strlen(c.name)))
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

TEST(MemFileSystem, NamesOpenWithoutCaseButPatternsKeepIt) {
    Mounted archive("names.sfxi");
    ASSERT_TRUE(archive.fs);
    // Patterns compare with case, so this finds nothing although the archive holds four .txt
    // names.
    EXPECT_TRUE(Enumerate(archive.fs, "*.TXT").empty());
    EXPECT_EQ(
        (std::vector<std::string>{"Notes.txt", "notes_extra.txt", "Caf\xE9.txt", "empty.txt"}),
        Enumerate(archive.fs, "*.txt"));

    struct Case {
        const FSWCHAR* name;
        const char* dataFile;  // null: not found
    };
    // Opening folds A to Z only, so é has to be given in the case it is stored in. A character the
    // code page lacks makes the name not found rather than being replaced by a similar one.
    const Case cases[] = {
        {FSW("NOTES.TXT"), "Notes.txt"},
        {FSW("notes.txt"), "Notes.txt"},
        {FSW("Notes_Extra.TXT"), "notes_extra.txt"},
        {FSW("CAF\u00e9.TXT"), "Caf\xC3\xA9.txt"},
        {FSW("CAF\u00c9.TXT"), nullptr},  // only ASCII letters fold
        {FSW("Notes"), nullptr},
        {FSW("Notes.txt "), nullptr},
        {FSW("\u65e5.txt"), nullptr},      // not in the code page
        {FSW("N\u014dtes.txt"), nullptr},  // a look-alike must not open Notes.txt
        {FSW(""), nullptr},
    };
    for (const Case& c : cases) {
        ReadResult r = ReadEntry(archive.fs, c.name, 0);
        ASSERT_EQ(c.dataFile != nullptr, r.opened) << (c.dataFile ? c.dataFile : "(absent)");
        if (c.dataFile) {
            // Comparing the contents shows that the right entry was opened, not merely that some
            // entry was.
            EXPECT_EQ(DataFile(c.dataFile), r.bytes);
        }
    }
}

TEST(MemFileSystem, PartialReadsContinueAndEndAtZero) {
    Mounted archive("names.sfxi");
    ASSERT_TRUE(archive.fs);
    const std::string expected = DataFile("big.bin");
    FSFILE* file = archive.fs->OpenFile(FSW("big.bin"));
    ASSERT_TRUE(file);
    EXPECT_EQ(expected.size(), file->GetSize()) << "size before any read";

    // Ten bytes of slack, because the last read below asks for ten more than remain.
    std::string got(expected.size() + 10, '\0');
    EXPECT_EQ(1000u, file->Read(&got[0], 1000));
    EXPECT_EQ(1u, file->Read(&got[1000], 1));
    EXPECT_EQ(expected.size(), file->GetSize()) << "size does not change with reading";
    uint32_t rest = static_cast<uint32_t>(expected.size() - 1001);
    // 1000 + 1 bytes are already read, so size - 1001 remain. The longer request must return just
    // those.
    EXPECT_EQ(rest, file->Read(&got[1001], rest + 10)) << "the last read is short";
    // Asked twice, to show that the end is lasting. The target is the start of got, so a read that
    // wrote there would also spoil the comparison below.
    EXPECT_EQ(0u, file->Read(&got[0], 10));
    EXPECT_EQ(0u, file->Read(&got[0], 10));
    got.resize(expected.size());
    EXPECT_TRUE(got == expected);
    file->Close();

    // Chunked reads, one of them 1 MiB as the installer reads.
    for (uint32_t chunk : {1u, 4096u, 65537u, 1u << 20}) {
        // Single-byte reads are tried on Notes.txt, the larger chunks on big.bin. 65537 is one
        // more than 64 KiB, so its reads don't fall on power-of-two boundaries.
        if (chunk == 1) {
            ReadResult r = ReadEntry(archive.fs, FSW("Notes.txt"), chunk);
            EXPECT_EQ(DataFile("Notes.txt"), r.bytes);
        } else {
            ReadResult r = ReadEntry(archive.fs, FSW("big.bin"), chunk);
            EXPECT_TRUE(r.bytes == expected) << "chunk " << chunk;
        }
    }

    // Two open files of one archive have their own streams.
    FSFILE* a = archive.fs->OpenFile(FSW("Notes.txt"));
    FSFILE* b = archive.fs->OpenFile(FSW("notes.TXT"));
    ASSERT_TRUE(a && b);
    char x[6], y[6];
    ASSERT_EQ(6u, a->Read(x, 6));
    // Read after a has moved on: with a shared position, b would get bytes 7 to 12 instead of the
    // first six.
    ASSERT_EQ(6u, b->Read(y, 6));
    EXPECT_EQ(0, memcmp(x, y, 6));
    a->Close();
    b->Close();

    // An entry of no bytes still opens, unlike a missing one, and reports size 0.
    ReadResult empty = ReadEntry(archive.fs, FSW("empty.txt"), 100);
    EXPECT_TRUE(empty.opened);
    EXPECT_EQ(0u, empty.size);
    EXPECT_TRUE(empty.bytes.empty());
}

TEST(MemFileSystem, EmptyArchivesAndBytesWithoutMagic) {
    const std::string noMagic = "MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff\0\0 not an archive at all";
    const std::string shortHeader = "SFX";
    const std::string magicOnly = "SFXI";
    const std::string emptyPacked = ReadHostFile(FixtureDir() + "/empty.sfxi");
    // The header, then the packer's check record of no entries.
    ASSERT_EQ(12u + SfxiCheckRecordSize(0), emptyPacked.size());
    for (const std::string* bytes : {&emptyPacked, &noMagic, &shortHeader, &magicOnly}) {
        // Declared inside the loop and released after fs, so the bytes outlive the filesystem that
        // was created over them.
        FixtureBytes memory(*bytes);
        FILESYSTEM* fs = CreateMemFileSystem(memory.data(), memory.size());
        // Creation must succeed even for bytes that are no archive. The result then behaves like
        // an archive without entries, so callers meet a failed search or open instead of a null
        // filesystem.
        ASSERT_TRUE(fs);
        char cursor[kSfxiNameSize] = {};
        EXPECT_FALSE(fs->FindFile("*", cursor));
        EXPECT_FALSE(fs->OpenFile(FSW("first.xml")));
        EXPECT_FALSE(fs->OpenFile(FSW("")));
        fs->Release();
    }
}

TEST(MemFileSystem, StreamsOfOtherZlibWritersReadBack) {
    Mounted archive("compressors.sfxi");
    ASSERT_TRUE(archive.fs);
    const std::string expected = DataFile("payload.bin");
    std::vector<std::string> names = Enumerate(archive.fs, "*");
    EXPECT_EQ(16u, names.size());  // zlib levels 0-9, four strategies, small window, pigz
    for (const std::string& name : names) {
        // Widens the name character by character, which is right for ASCII names only; a char
        // above 127 may be negative and would need masking first.
        std::u16string wide(name.begin(), name.end());
        std::vector<FSWCHAR> fsName(wide.begin(), wide.end());
        fsName.push_back(0);
        // 0 reads the entry in one call, while 777 makes the reader stop and resume within the
        // stream many times.
        for (uint32_t chunk : {0u, 777u}) {
            ReadResult r = ReadEntry(archive.fs, fsName.data(), chunk);
            ASSERT_TRUE(r.opened) << name;
            EXPECT_TRUE(r.bytes == expected) << name << " chunk " << chunk;
        }
    }
}

// kWhole opens and delivers all of its contents, kShort opens but must not pass for whole, kAbsent
// isn't found at all.
enum Expect { kWhole, kShort, kAbsent };

TEST(MemFileSystem, DamagedArchivesNeverReadOutsideAndNeverReadWhole) {
    struct Case {
        const char* fixture;
        const FSWCHAR* entry;
        const char* dataFile;
        Expect expect;
    };
    // Damage is expected to cost only what it touches. In truncated-record, Notes.txt before the
    // cut still reads whole while notes_extra.txt is absent; in flipped-bits, big.bin fails and
    // Notes.txt doesn't. In count-too-high, the search for missing.bin has to end even though the
    // header promises more entries than there are.
    const Case cases[] = {
        {"truncated-header", FSW("Notes.txt"), "Notes.txt", kAbsent},
        {"truncated-record", FSW("Notes.txt"), "Notes.txt", kWhole},
        {"truncated-record", FSW("notes_extra.txt"), "notes_extra.txt", kAbsent},
        {"truncated-data", FSW("empty.txt"), "empty.txt", kWhole},
        {"truncated-data", FSW("big.bin"), "big.bin", kAbsent},
        {"truncated-last-byte", FSW("Caf\u00e9.txt"), "Caf\xC3\xA9.txt", kWhole},
        {"truncated-last-byte", FSW("big.bin"), "big.bin", kAbsent},
        {"size-past-end", FSW("Notes.txt"), "Notes.txt", kWhole},
        {"size-past-end", FSW("notes_extra.txt"), "notes_extra.txt", kAbsent},
        {"size-past-end", FSW("big.bin"), "big.bin", kAbsent},
        {"total-past-end", FSW("big.bin"), "big.bin", kWhole},
        {"count-too-high", FSW("big.bin"), "big.bin", kWhole},
        {"count-too-high", FSW("missing.bin"), nullptr, kAbsent},
        {"usize-too-big", FSW("Notes.txt"), "Notes.txt", kShort},
        {"usize-too-small", FSW("Notes.txt"), "Notes.txt", kShort},
        {"usize-too-small", FSW("notes_extra.txt"), "notes_extra.txt", kWhole},
        {"usize-zero", FSW("Notes.txt"), nullptr, kShort},
        {"usize-zero", FSW("empty.txt"), "empty.txt", kWhole},
        {"name-without-nul", FSW("notes_extra.txt"), "notes_extra.txt", kWhole},
        {"flipped-bits", FSW("big.bin"), "big.bin", kShort},
        {"flipped-bits", FSW("Notes.txt"), "Notes.txt", kWhole},
        {"wrong-adler", FSW("big.bin"), "big.bin", kShort},
        {"wrong-adler-small", FSW("Notes.txt"), "Notes.txt", kShort},
        {"missing-end", FSW("big.bin"), "big.bin", kShort},
        {"missing-end", FSW("empty.txt"), "empty.txt", kWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Mounted archive(std::string("damaged/") + c.fixture + ".sfxi");
        ASSERT_TRUE(archive.fs);
        const std::string expected = c.dataFile ? DataFile(c.dataFile) : std::string();
        // One call, many small reads, and a chunk as large as the installer's: the outcome must
        // not depend on how the entry is read.
        for (uint32_t chunk : {0u, 4096u, 1u << 20}) {
            ReadResult r = ReadEntry(archive.fs, c.entry, chunk);
            ASSERT_EQ(c.expect != kAbsent, r.opened) << "chunk " << chunk;
            if (c.expect == kWhole) {
                EXPECT_TRUE(r.bytes == expected) << "chunk " << chunk;
            }
            // A reader that finds a stream bad must return fewer bytes than the announced size,
            // even for a wrong checksum at the very end, so a caller that compares counts notices.
            // With an announced size of 0 (usize-zero) no count can be shorter, and IsWhole alone
            // tells.
            if (c.expect == kShort && r.size > 0) {
                EXPECT_LT(r.bytes.size(), r.size) << "chunk " << chunk;
            }
            // What reads back whole, and only that, says so at its end.
            if (r.opened) {
                EXPECT_EQ(c.expect == kWhole, r.whole) << "chunk " << chunk;
            }
        }
    }
}

// Expects nothing about the contents. The names come from the damaged archives themselves, and a
// read past the end of the bytes would fault because of how the fixtures are loaded.
TEST(MemFileSystem, EveryDamagedArchiveWalksAndReadsInsideItsBytes) {
    const char* fixtures[] = {"truncated-header",    "truncated-record", "truncated-data",
                              "truncated-last-byte", "size-past-end",    "total-past-end",
                              "count-too-high",      "usize-too-big",    "usize-too-small",
                              "name-without-nul",    "flipped-bits",     "wrong-adler",
                              "wrong-adler-small",   "missing-end"};
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        Mounted archive(std::string("damaged/") + fixture + ".sfxi");
        ASSERT_TRUE(archive.fs);
        for (const std::string& name : Enumerate(archive.fs, "*")) {
            // The name must leave room for its NUL in a field of kSfxiNameSize bytes.
            ASSERT_LT(name.size(), kSfxiNameSize);
            std::vector<FSWCHAR> wide(name.begin(), name.end());
            // Where char is signed, the byte E9 widens to FFE9. Cutting it back to eight bits
            // gives 00E9, which is é, so the name can be opened again.
            for (FSWCHAR& ch : wide) ch = static_cast<unsigned char>(ch);
            wide.push_back(0);
            ReadResult r = ReadEntry(archive.fs, wide.data(), 1000);
            // A name the search returns must also be one that OpenFile finds, even in a damaged
            // archive.
            EXPECT_TRUE(r.opened) << name;
            EXPECT_LE(r.bytes.size(), r.size) << name;
        }
    }
}

TEST(MemFileSystem, NameWithoutNulIsCutAt255) {
    Mounted archive("damaged/name-without-nul.sfxi");
    ASSERT_TRUE(archive.fs);
    std::vector<std::string> names = Enumerate(archive.fs, "*");
    ASSERT_EQ(5u, names.size());
    // The third entry, cut to the 255 bytes that leave room for a NUL. Its contents below are
    // those of the é file, so the damage touched the name alone.
    EXPECT_EQ(std::string(255, 'A'), names[2]);
    EXPECT_EQ("empty.txt", names[3]) << "the walk goes on behind the uncut field";

    std::vector<FSWCHAR> name(255, 'a');
    name.push_back(0);
    ReadResult r = ReadEntry(archive.fs, name.data(), 0);
    ASSERT_TRUE(r.opened) << "found by its 255 bytes, case ignored";
    EXPECT_EQ(DataFile("Caf\xC3\xA9.txt"), r.bytes);
    // Turns the terminator into a 256th letter and adds a new terminator behind it.
    name.back() = 'A';
    name.push_back(0);
    EXPECT_FALSE(archive.fs->OpenFile(name.data())) << "256 bytes never fit a name";
}

TEST(AnsiText, ConvertsToTheCodePageWithinTheBuffer) {
    // Room for seven characters and the NUL: "1234567" just fits, and "12345678" is one too long.
    char out[8];
    EXPECT_TRUE(ConvertWideToAnsi(FSW("Caf\u00e9 \u20ac"), out, sizeof(out)));
    // é becomes E9 and the euro sign 80, one byte per character.
    EXPECT_STREQ("Caf\xE9 \x80", out);
    EXPECT_TRUE(ConvertWideToAnsi(FSW("1234567"), out, sizeof(out)));
    EXPECT_FALSE(ConvertWideToAnsi(FSW("12345678"), out, sizeof(out))) << "no room for the NUL";
    // A failed conversion leaves an empty string, neither a cut-off name nor the "1234567" from
    // the call before.
    EXPECT_STREQ("", out);
    EXPECT_FALSE(ConvertWideToAnsi(FSW("\u65e5"), out, sizeof(out)));
    EXPECT_STREQ("", out);
    // A best-fit conversion would turn ō into o and make this "Notes", the name of a different
    // file.
    EXPECT_FALSE(ConvertWideToAnsi(FSW("N\u014dtes"), out, sizeof(out))) << "no best fit";
    EXPECT_STREQ("", out);
}

}  // namespace

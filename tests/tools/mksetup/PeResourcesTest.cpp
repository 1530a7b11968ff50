// The PE reader and resource writer without Wine: a small program image
// (make_pe.py) gets the four payload resources and keeps its own; a table of
// malformed images each give one clear error.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "PeResources.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The top byte is widened to uint32_t before its shift, since a promoted int would have 0x80 and
// above shifted into its sign bit. Nothing checks the range: at + 3 must lie inside b.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Builds a key such as "FILESYS/107/1033". Names are narrowed character by character, so the keys
// suit ASCII names.
std::string Describe(const PeResource& r) {
    auto id = [](const PeResourceId& i) {
        return i.named ? std::string(i.name.begin(), i.name.end()) : std::to_string(i.id);
    };
    return id(r.type) + "/" + id(r.name) + "/" + std::to_string(r.language);
}

// type/name/language -> bytes
std::map<std::string, std::string> Contents(const std::vector<uint8_t>& file,
                                            const PeImage& image) {
    // Two resources with the same key would leave one map entry, the later one. fileOffset counts
    // from the start of the file, not from the address the section is mapped at.
    std::map<std::string, std::string> out;
    for (const PeResource& r : image.resources)
        out[Describe(r)] =
            std::string(file.begin() + r.fileOffset, file.begin() + r.fileOffset + r.size);
    return out;
}

class PeResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Stub = ReadBytes(ORVANE_MINIMAL_PE);
        // The tests patch fixed offsets around 0x400, and ReadBytes gives an empty vector for a
        // file it cannot open. A fatal failure here keeps the test body from running.
        ASSERT_GT(m_Stub.size(), 0x400u);
        m_Dir = fs::temp_directory_path() /
                ("orvane-pe-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Dir);
        // A parameterized test's name contains a slash ("IsRefusedWithOneLine/Empty"), so the path
        // can be two levels deep, which create_directory would not make.
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    fs::path File(const std::string& name, const std::string& bytes) {
        fs::path path = m_Dir / name;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is handed out. The string is written by its length, zero bytes included.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::vector<uint8_t> m_Stub;
    fs::path m_Dir;
};

TEST_F(PeResourcesTest, ReadsTheStubsResources) {
    PeImage image;
    std::string error;
    ASSERT_TRUE(ReadPeImage(m_Stub.data(), m_Stub.size(), &image, &error)) << error;
    EXPECT_EQ(image.sections.size(), 2u);
    // Type 16, name 1 exists in two languages, so the language has to be part of the key.
    std::map<std::string, std::string> expected = {{"FILESYS/107/1033", "OLD FILESYS"},
                                                   {"3/1/1033", "ICONDATA-16-bytes"},
                                                   {"16/1/1031", "VERSION-de"},
                                                   {"16/1/1033", "VERSION-en"}};
    EXPECT_EQ(Contents(m_Stub, image), expected);
}

TEST_F(PeResourcesTest, AddsAndReplacesAndKeepsTheOthersByteForByte) {
    PeImage image;
    std::string error;
    ASSERT_TRUE(ReadPeImage(m_Stub.data(), m_Stub.size(), &image, &error)) << error;
    // The length, 3145733, is no multiple of 8, so data placed behind it needs padding to pass the
    // alignment check at the end.
    std::string big(3 * (1 << 20) + 5, '\0');  // more than one copy piece
    // The second term makes neighbouring 4 KiB blocks differ: byte 0 is 0 and byte 4096 is 1, so a
    // block copied twice in a row shows.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + (i >> 12));
    // FILESYS/107 already exists in the stub and is replaced; the other three are new. The empty
    // file must still give a resource, of size 0.
    std::vector<PeNewResource> added = {{"FILESYS", 107, File("f", big)},
                                        {"LOCAL", 115, File("l", "local")},
                                        {"SCREENSHOTS", 116, File("s", "")},
                                        {"SCRIPT", 117, File("x", "<OrvaneSetup/>")}};
    fs::path out = m_Dir / "setup.exe";
    uint64_t last = 0;
    ASSERT_TRUE(WritePeWithResources(m_Stub, image, added, out, &error,
                                     [&](uint64_t done, uint64_t) { last = done; }))
        << error;
    std::vector<uint8_t> made = ReadBytes(out);
    EXPECT_EQ(last, made.size()) << "progress ends at the whole file";

    PeImage again;
    ASSERT_TRUE(ReadPeImage(made.data(), made.size(), &again, &error)) << error;
    std::map<std::string, std::string> expected = {
        {"FILESYS/107/1033", big},         {"LOCAL/115/1033", "local"},
        {"SCREENSHOTS/116/1033", ""},      {"SCRIPT/117/1033", "<OrvaneSetup/>"},
        {"3/1/1033", "ICONDATA-16-bytes"}, {"16/1/1031", "VERSION-de"},
        {"16/1/1033", "VERSION-en"}};
    EXPECT_EQ(Contents(made, again), expected);

    // The stub's bytes stay as they were, apart from the header fields.
    ASSERT_EQ(again.sections.size(), 3u);
    // The stub's two sections keep indexes 0 and 1, so the new one is at 2.
    const PeSection& added_section = again.sections[2];
    EXPECT_EQ(added_section.rawOffset % image.fileAlignment, 0u);
    EXPECT_EQ(added_section.virtualAddress % image.sectionAlignment, 0u);
    EXPECT_GE(added_section.virtualAddress, 0x3000u);
    EXPECT_EQ(made.size(), added_section.rawOffset + added_section.rawSize);
    // The headers, which do change, lie before 0x200. The comparison covers the old FILESYS bytes
    // too: they stay in the file, while the directory entry checked below leads to the new tree.
    EXPECT_TRUE(std::equal(m_Stub.begin() + 0x200, m_Stub.end(), made.begin() + 0x200));
    // DOS header, signature and COFF header: the optional header starts at 88.
    const size_t opt = 64 + 4 + 20;
    // The end of the last section, rounded up to 0x1000: an address of 0x3000 and a size of 0x1234
    // end at 0x4234, which gives 0x5000.
    EXPECT_EQ(Get32(made, opt + 56),
              (added_section.virtualAddress + added_section.virtualSize + 0xFFF) & ~0xFFFu)
        << "SizeOfImage";
    // In PE32 the data directories start 96 bytes into the optional header, 8 bytes apiece; the
    // resource directory has index 2.
    EXPECT_EQ(Get32(made, opt + 96 + 16), added_section.virtualAddress) << "resource directory";
    // PeChecksum counts the field at the given offset as 0, so it can run over the finished file
    // with the sum already stored in it.
    EXPECT_EQ(Get32(made, opt + 64), PeChecksum(made.data(), made.size(), opt + 64));
    // Rules out that the two sides above agree because both are 0.
    EXPECT_NE(Get32(made, opt + 64), 0u);
    for (const PeResource& r : again.resources) EXPECT_EQ(r.fileOffset % 8, 0u) << Describe(r);
}

// The checksum of the loader's rule, on odd and even lengths.
TEST(PeChecksumTest, FoldsWordsAndAddsTheLength) {
    // The field holds nines rather than zeros, so that a sum which wrongly counts it comes out
    // different.
    const uint8_t bytes[] = {0xFF, 0xFF, 0x01, 0x00, 9, 9, 9, 9, 0x02};
    // 0xFFFF + 0x0001 folds to 0x0001; the field (bytes 4..7) counts as 0;
    // the odd last byte is a low byte.
    EXPECT_EQ(PeChecksum(bytes, sizeof bytes, 4), 0x0001u + 0x02u + 9u);
    // Without the ninth byte the sum is 1 + 8 = 9; above it is 1 + 2 + 9 = 12.
    EXPECT_EQ(PeChecksum(bytes, 8, 4), 0x0001u + 8u);
}

// One row is one test. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct Malformed {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture.
    void (*edit)(std::vector<uint8_t>&);
    const char* error;  // a part of the one line
};

// GoogleTest finds this by argument lookup; otherwise it would print the row as raw bytes.
void PrintTo(const Malformed& m, std::ostream* os) {
    *os << m.name;
}

constexpr size_t kOpt = 64 + 4 + 20;
// A PE32 optional header with 16 data directories takes 96 + 16 * 8 = 224 bytes. Section headers
// follow, 40 bytes apiece.
constexpr size_t kSections = kOpt + 224;
// Offsets inside the tree count from here. A table is a 16-byte header and 8-byte entries; the top
// bit of an entry's second word marks a subtable.
constexpr size_t kRsrc = 0x400;  // file offset of the resource directory

// The root table has three entries, so the next table starts at 16 + 3 * 8 = 0x28. DirectoryLoops
// points that table's first entry at offset 0, the root again. LeafWhereATableBelongs stores 0x28
// without the top bit, which turns the first type into a leaf. At 0xD0 lies a data entry: its
// address, then its size.
const Malformed kMalformed[] = {
    {"Empty", [](std::vector<uint8_t>& b) { b.clear(); }, "no MZ header"},
    {"TextFile", [](std::vector<uint8_t>& b) { memcpy(b.data(), "not a program", 13); },
     "no MZ header"},
    {"HeaderPastTheEnd", [](std::vector<uint8_t>& b) { Put32(b, 60, 0xFFFFFF00u); },
     "the PE header lies past the end"},
    {"NoSignature", [](std::vector<uint8_t>& b) { b[65] = 'X'; }, "no PE signature"},
    {"SixtyFourBit", [](std::vector<uint8_t>& b) { b[kOpt] = 0x0B, b[kOpt + 1] = 0x02; },
     "PE32 expected"},
    {"TruncatedSectionTable", [](std::vector<uint8_t>& b) { b.resize(kSections + 50); },
     "the section table is truncated"},
    {"NoSections", [](std::vector<uint8_t>& b) { b[64 + 6] = 0; }, "section count 0"},
    {"SectionPastTheEnd", [](std::vector<uint8_t>& b) { Put32(b, kSections + 40 + 16, 1 << 20); },
     "a section lies past the end"},
    {"DirectoryLoops",
     [](std::vector<uint8_t>& b) { Put32(b, kRsrc + 0x28 + 16 + 4, 0x80000000u); },
     "loops back on itself"},
    {"DirectoryOutsideItsSection",
     [](std::vector<uint8_t>& b) { Put32(b, kRsrc + 16 + 12, 0x80001000u); },
     "points outside its section"},
    {"EntryCountPastTheSection", [](std::vector<uint8_t>& b) { b[kRsrc + 14] = 0xFF; },
     "points outside its section"},
    {"NameOutside", [](std::vector<uint8_t>& b) { Put32(b, kRsrc + 16, 0x80007FF0u); },
     "points outside its section"},
    {"DataOutsideTheFile", [](std::vector<uint8_t>& b) { Put32(b, kRsrc + 0xD0, 0x90000); },
     "a resource's data lies outside the file"},
    {"DataLongerThanItsSection",
     [](std::vector<uint8_t>& b) { Put32(b, kRsrc + 0xD0 + 4, 0x10000); },
     "a resource's data lies outside the file"},
    {"DirectoryRvaOutside", [](std::vector<uint8_t>& b) { Put32(b, kOpt + 96 + 16, 0x50000); },
     "the resource directory points outside the file"},
    {"LeafWhereATableBelongs", [](std::vector<uint8_t>& b) { Put32(b, kRsrc + 16 + 4, 0x28); },
     "at the wrong level"},
};

class PeMalformedTest : public PeResourcesTest, public ::testing::WithParamInterface<Malformed> {};

TEST_P(PeMalformedTest, IsRefusedWithOneLine) {
    std::vector<uint8_t> bytes = m_Stub;
    GetParam().edit(bytes);
    PeImage image;
    std::string error;
    // In the Empty row the size is 0, so the reader has to judge the size before it looks at a
    // byte.
    EXPECT_FALSE(ReadPeImage(bytes.data(), bytes.size(), &image, &error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stubs, PeMalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& info) {
                             return std::string(info.param.name);
                         });

// A stub whose headers are full cannot take a section; nothing is written.
TEST_F(PeResourcesTest, HeadersWithoutRoomWriteNothing) {
    std::vector<uint8_t> bytes = m_Stub;
    // The table ends at 312 + 2 * 40 = 392. A third header would still fit before 0x200, so it is
    // this nonzero byte that makes the slot count as taken.
    bytes[kSections + 80] = 1;  // something right after the section table
    PeImage image;
    std::string error;
    // The reader accepts the image, which shows that the refusal below comes from the writer.
    ASSERT_TRUE(ReadPeImage(bytes.data(), bytes.size(), &image, &error)) << error;
    fs::path out = m_Dir / "setup.exe";
    EXPECT_FALSE(WritePeWithResources(bytes, image, {{"LOCAL", 115, File("l", "x")}}, out, &error));
    EXPECT_NE(error.find("no room for another section"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace

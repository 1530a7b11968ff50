#include "PeResources.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace {

constexpr uint32_t kDosHeaderSize = 64;
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kResourceDirectory = 2;  // index in the data directories
constexpr uint32_t kDirectoryHeaderSize = 16;
constexpr uint32_t kDirectoryEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kMaxSectionCount = 96;
// Type, name and language: a deeper tree is not a resource directory.
constexpr int kDirectoryLevels = 3;
constexpr size_t kCopyChunk = 1u << 20;
// Offsets in the optional header (PE32).
constexpr uint32_t kOptSizeOfInitializedData = 8;
constexpr uint32_t kOptSectionAlignment = 32;
constexpr uint32_t kOptFileAlignment = 36;
constexpr uint32_t kOptSizeOfImage = 56;
constexpr uint32_t kOptSizeOfHeaders = 60;
constexpr uint32_t kOptCheckSum = 64;
constexpr uint32_t kOptNumberOfRvaAndSizes = 92;
constexpr uint32_t kOptDataDirectories = 96;
// Initialized data, readable: what linkers give .rsrc.
constexpr uint32_t kResourceCharacteristics = 0x40000040u;

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t RoundUp(uint64_t v, uint64_t to) {
    return (v + to - 1) / to * to;
}

bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// The resource directory as the section holds it: offsets are relative to
// its start, and every read is checked against the section's bytes.
class DirectoryReader {
public:
    DirectoryReader(const uint8_t* file, size_t fileSize, const PeImage& image, uint32_t base,
                    uint32_t length, std::string* error)
        : m_File(file),
          m_FileSize(fileSize),
          m_Image(image),
          m_Base(base),
          m_Length(length),
          m_Error(error) {}

    bool Read(uint32_t offset, int level, PeResource& path, std::vector<PeResource>& out) {
        if (level >= kDirectoryLevels) return Fail(m_Error, "the resource directory is too deep");
        if (!m_Seen.insert(offset).second)
            return Fail(m_Error, "the resource directory loops back on itself");
        const uint8_t* table = At(offset, kDirectoryHeaderSize);
        if (!table) return Outside();
        uint32_t count = uint32_t(Get16(table + 12)) + Get16(table + 14);
        const uint8_t* entries =
            At(offset + kDirectoryHeaderSize, uint64_t(count) * kDirectoryEntrySize);
        if (!entries) return Outside();
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = entries + i * kDirectoryEntrySize;
            uint32_t nameField = Get32(e), target = Get32(e + 4);
            PeResourceId id;
            if (nameField & kHighBit) {
                if (!ReadName(nameField & ~kHighBit, id.name)) return false;
                id.named = true;
            } else {
                id.id = static_cast<uint16_t>(nameField);
            }
            if (level == 0) path.type = id;
            if (level == 1) path.name = id;
            if (level == 2) path.language = id.id;
            bool sub = (target & kHighBit) != 0;
            if (sub != (level < kDirectoryLevels - 1))
                return Fail(m_Error, "the resource directory has an entry at the wrong level");
            if (sub) {
                if (!Read(target & ~kHighBit, level + 1, path, out)) return false;
                continue;
            }
            const uint8_t* data = At(target, kDataEntrySize);
            if (!data) return Outside();
            PeResource leaf = path;
            leaf.size = Get32(data + 4);
            leaf.codePage = Get32(data + 8);
            if (!FileOffset(Get32(data), leaf.size, &leaf.fileOffset))
                return Fail(m_Error, "a resource's data lies outside the file");
            out.push_back(leaf);
        }
        return true;
    }

private:
    const uint8_t* At(uint64_t offset, uint64_t size) const {
        if (offset > m_Length || size > m_Length - offset) return nullptr;
        return m_File + m_Base + offset;
    }
    bool Outside() { return Fail(m_Error, "the resource directory points outside its section"); }
    bool ReadName(uint32_t offset, std::u16string& name) {
        const uint8_t* length = At(offset, 2);
        const uint8_t* chars = length ? At(offset + 2, uint64_t(Get16(length)) * 2) : nullptr;
        if (!chars) return Outside();
        for (uint32_t i = 0; i < Get16(length); ++i) name.push_back(Get16(chars + 2 * i));
        return true;
    }
    bool FileOffset(uint32_t rva, uint32_t size, uint32_t* offset) const {
        for (const PeSection& s : m_Image.sections) {
            if (rva < s.virtualAddress || rva - s.virtualAddress >= s.rawSize) continue;
            uint64_t within = rva - s.virtualAddress;
            if (size > s.rawSize - within) return false;
            uint64_t at = uint64_t(s.rawOffset) + within;
            if (at + size > m_FileSize) return false;
            *offset = static_cast<uint32_t>(at);
            return true;
        }
        return false;
    }

    const uint8_t* m_File;
    size_t m_FileSize;
    const PeImage& m_Image;
    uint32_t m_Base, m_Length;
    std::string* m_Error;
    std::set<uint32_t> m_Seen;
};

// The 16-bit one's-complement sum of the PE checksum, fed in pieces.
class Checksum {
public:
    void Add(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i, ++m_Length) {
            m_Sum += (m_Length & 1) ? uint32_t(p[i]) << 8 : p[i];
            if ((m_Length & 1) && m_Sum > 0xFFFF) m_Sum = (m_Sum & 0xFFFF) + (m_Sum >> 16);
        }
    }
    uint32_t Finish() const {
        uint64_t sum = m_Sum;
        while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
        return static_cast<uint32_t>(sum + m_Length);
    }

private:
    uint64_t m_Sum = 0;
    uint64_t m_Length = 0;
};

// An ordinal compare that puts named entries before numbered ones, as the
// loader's search expects.
bool IdLess(const PeResourceId& a, const PeResourceId& b) {
    if (a.named != b.named) return a.named;
    return a.named ? a.name < b.name : a.id < b.id;
}
struct IdOrder {
    bool operator()(const PeResourceId& a, const PeResourceId& b) const { return IdLess(a, b); }
};

// A leaf of the new directory: its bytes come from the stub or from a file.
struct Leaf {
    uint32_t codePage = 0;
    uint32_t stubOffset = 0;
    uint64_t size = 0;
    const std::filesystem::path* file = nullptr;
    uint32_t dataOffset = 0;  // in the new section
};

using LanguageMap = std::map<uint16_t, Leaf>;
using NameMap = std::map<PeResourceId, LanguageMap, IdOrder>;
using TypeMap = std::map<PeResourceId, NameMap, IdOrder>;

PeResourceId Named(const std::string& ascii) {
    PeResourceId id;
    id.named = true;
    for (char c : ascii) id.name.push_back(static_cast<unsigned char>(c));
    return id;
}

// The new section's directory: laid out as tables, then names, then data
// entries, then the data itself, each piece of data on 8 bytes.
class SectionLayout {
public:
    explicit SectionLayout(TypeMap& types) : m_Types(types) {}

    // Offsets of everything; false when it does not fit 32 bits.
    uint64_t Plan() {
        uint64_t at = Table(m_Types.size());
        for (auto& [type, names] : m_Types) {
            at += Table(names.size());
            for (auto& [name, languages] : names) at += Table(languages.size());
        }
        m_NamesAt = static_cast<uint32_t>(at);
        for (auto& [type, names] : m_Types) {
            at += NameSize(type);
            for (auto& [name, languages] : names) at += NameSize(name);
        }
        at = RoundUp(at, 4);
        m_EntriesAt = static_cast<uint32_t>(at);
        for (auto& [type, names] : m_Types)
            for (auto& [name, languages] : names) at += languages.size() * kDataEntrySize;
        for (auto& [type, names] : m_Types)
            for (auto& [name, languages] : names)
                for (auto& [language, leaf] : languages) {
                    at = RoundUp(at, 8);
                    if (at > UINT32_MAX) return at;
                    leaf.dataOffset = static_cast<uint32_t>(at);
                    at += leaf.size;
                }
        m_End = at;
        return at;
    }

    // Everything before the first piece of data.
    std::vector<uint8_t> Directory(uint32_t sectionRva) {
        std::vector<uint8_t> out(m_EntriesAt + CountLeaves() * kDataEntrySize);
        uint32_t tableAt = 0, nameAt = m_NamesAt, entryAt = m_EntriesAt;
        auto putName = [&](const PeResourceId& id) -> uint32_t {
            if (!id.named) return id.id;
            uint32_t at = nameAt;
            Put16(&out[at], static_cast<uint32_t>(id.name.size()));
            for (size_t i = 0; i < id.name.size(); ++i) Put16(&out[at + 2 + 2 * i], id.name[i]);
            nameAt += NameSize(id);
            return at | kHighBit;
        };
        auto table = [&](size_t named, size_t numbered) {
            uint32_t at = tableAt;
            Put16(&out[at + 12], static_cast<uint32_t>(named));
            Put16(&out[at + 14], static_cast<uint32_t>(numbered));
            tableAt += Table(named + numbered);
            return at;
        };
        // Tables are written breadth first: the root, the type tables, then
        // the name tables, in the order Plan counted them.
        uint32_t root = table(CountNamed(m_Types), m_Types.size() - CountNamed(m_Types));
        std::vector<uint32_t> typeTables;
        for (auto& [type, names] : m_Types)
            typeTables.push_back(table(CountNamed(names), names.size() - CountNamed(names)));
        size_t t = 0;
        for (auto& [type, names] : m_Types) {
            uint32_t entry = root + kDirectoryHeaderSize + static_cast<uint32_t>(t) * 8;
            Put32(&out[entry], putName(type));
            Put32(&out[entry + 4], typeTables[t] | kHighBit);
            size_t n = 0;
            for (auto& [name, languages] : names) {
                uint32_t nameTable = table(0, languages.size());
                uint32_t e = typeTables[t] + kDirectoryHeaderSize + static_cast<uint32_t>(n) * 8;
                Put32(&out[e], putName(name));
                Put32(&out[e + 4], nameTable | kHighBit);
                size_t l = 0;
                for (auto& [language, leaf] : languages) {
                    uint32_t le = nameTable + kDirectoryHeaderSize + static_cast<uint32_t>(l) * 8;
                    Put32(&out[le], language);
                    Put32(&out[le + 4], entryAt);
                    Put32(&out[entryAt], sectionRva + leaf.dataOffset);
                    Put32(&out[entryAt + 4], static_cast<uint32_t>(leaf.size));
                    Put32(&out[entryAt + 8], leaf.codePage);
                    entryAt += kDataEntrySize;
                    ++l;
                }
                ++n;
            }
            ++t;
        }
        return out;
    }

    uint64_t End() const { return m_End; }

private:
    static uint64_t Table(size_t entries) {
        return kDirectoryHeaderSize + entries * kDirectoryEntrySize;
    }
    static uint64_t NameSize(const PeResourceId& id) {
        return id.named ? 2 + 2 * id.name.size() : 0;
    }
    template <typename Map>
    static size_t CountNamed(const Map& map) {
        size_t n = 0;
        for (const auto& entry : map) n += entry.first.named;
        return n;
    }
    size_t CountLeaves() const {
        size_t n = 0;
        for (const auto& [type, names] : m_Types)
            for (const auto& [name, languages] : names) n += languages.size();
        return n;
    }

    TypeMap& m_Types;
    uint32_t m_NamesAt = 0, m_EntriesAt = 0;
    uint64_t m_End = 0;
};

// Writes through a checksum; any failure sticks.
class Output {
public:
    explicit Output(const std::filesystem::path& path)
        : m_File(path, std::ios::binary | std::ios::trunc) {}
    bool Good() const { return static_cast<bool>(m_File); }
    void Write(const uint8_t* p, size_t n) {
        m_Sum.Add(p, n);
        m_File.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
        m_Written += n;
    }
    void Zeros(uint64_t n) {
        static const uint8_t kZeros[4096] = {};
        while (n) {
            size_t step = static_cast<size_t>(std::min<uint64_t>(n, sizeof kZeros));
            Write(kZeros, step);
            n -= step;
        }
    }
    uint64_t Written() const { return m_Written; }
    bool Finish(uint32_t checksumAt) {
        uint8_t field[4];
        Put32(field, m_Sum.Finish());
        m_File.seekp(checksumAt);
        m_File.write(reinterpret_cast<const char*>(field), 4);
        m_File.close();
        return !m_File.fail();
    }

private:
    std::ofstream m_File;
    Checksum m_Sum;
    uint64_t m_Written = 0;
};

}  // namespace

bool ReadPeImage(const uint8_t* data, size_t size, PeImage* image, std::string* error) {
    *image = PeImage();
    if (size < kDosHeaderSize || data[0] != 'M' || data[1] != 'Z')
        return Fail(error, "not a Windows program (no MZ header)");
    uint32_t nt = Get32(data + 60);
    if (uint64_t(nt) + 4 + kFileHeaderSize > size)
        return Fail(error, "not a Windows program (the PE header lies past the end)");
    if (memcmp(data + nt, "PE\0\0", 4) != 0)
        return Fail(error, "not a Windows program (no PE signature)");
    const uint8_t* fileHeader = data + nt + 4;
    uint32_t sectionCount = Get16(fileHeader + 2);
    uint32_t optionalSize = Get16(fileHeader + 16);
    uint32_t optional = nt + 4 + kFileHeaderSize;
    if (optionalSize < kOptDataDirectories || uint64_t(optional) + optionalSize > size)
        return Fail(error, "the optional header is truncated");
    if (Get16(data + optional) != kPe32Magic)
        return Fail(error, "not a 32-bit Windows program (PE32 expected)");
    uint32_t directories = Get32(data + optional + kOptNumberOfRvaAndSizes);
    if (directories <= kResourceDirectory ||
        kOptDataDirectories + (kResourceDirectory + 1) * 8 > optionalSize)
        return Fail(error, "the program has no resource data directory");
    image->ntOffset = nt;
    image->optionalOffset = optional;
    image->sectionTableOffset = optional + optionalSize;
    image->sectionAlignment = Get32(data + optional + kOptSectionAlignment);
    image->fileAlignment = Get32(data + optional + kOptFileAlignment);
    image->sizeOfHeaders = Get32(data + optional + kOptSizeOfHeaders);
    auto powerOfTwo = [](uint32_t v) { return v && !(v & (v - 1)); };
    if (!powerOfTwo(image->sectionAlignment) || !powerOfTwo(image->fileAlignment) ||
        image->fileAlignment > image->sectionAlignment)
        return Fail(error, "the section or file alignment is not a power of two");
    if (sectionCount == 0 || sectionCount > kMaxSectionCount)
        return Fail(error,
                    "the section count " + std::to_string(sectionCount) + " is out of range");
    if (uint64_t(image->sectionTableOffset) + uint64_t(sectionCount) * kSectionHeaderSize > size)
        return Fail(error, "the section table is truncated");
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint8_t* s = data + image->sectionTableOffset + i * kSectionHeaderSize;
        PeSection section = {Get32(s + 12), Get32(s + 8), Get32(s + 20), Get32(s + 16)};
        if (section.rawSize && uint64_t(section.rawOffset) + section.rawSize > size)
            return Fail(error, "a section lies past the end of the file");
        image->sections.push_back(section);
    }
    const uint8_t* dir = data + optional + kOptDataDirectories + kResourceDirectory * 8;
    uint32_t rva = Get32(dir), length = Get32(dir + 4);
    if (!rva && !length) return true;  // no resources
    for (const PeSection& s : image->sections) {
        if (rva < s.virtualAddress || rva - s.virtualAddress >= s.rawSize) continue;
        uint32_t within = rva - s.virtualAddress;
        uint32_t available = s.rawSize - within;
        DirectoryReader reader(data, size, *image, s.rawOffset + within,
                               std::min(length, available), error);
        PeResource path;
        return reader.Read(0, 0, path, image->resources);
    }
    return Fail(error, "the resource directory points outside the file");
}

uint32_t PeChecksum(const uint8_t* data, size_t size, uint32_t checksumOffset) {
    static const uint8_t kZero[4] = {};
    Checksum sum;
    size_t before = std::min<size_t>(checksumOffset, size);
    sum.Add(data, before);
    size_t field = std::min<size_t>(4, size - before);
    sum.Add(kZero, field);
    sum.Add(data + before + field, size - before - field);
    return sum.Finish();
}

bool WritePeWithResources(const std::vector<uint8_t>& stub, const PeImage& image,
                          const std::vector<PeNewResource>& added,
                          const std::filesystem::path& output, std::string* error,
                          const std::function<void(uint64_t, uint64_t)>& progress) {
    // The tree: the stub's resources, then the added ones in their place.
    TypeMap types;
    for (const PeResource& r : image.resources) {
        Leaf& leaf = types[r.type][r.name][r.language];
        leaf.codePage = r.codePage;
        leaf.stubOffset = r.fileOffset;
        leaf.size = r.size;
    }
    for (const PeNewResource& r : added) {
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(r.file, ec);
        if (ec) return Fail(error, r.file.u8string() + ": " + ec.message());
        PeResourceId name;
        name.id = r.id;
        Leaf& leaf = types[Named(r.type)][name][kPeResourceLanguage];
        leaf = Leaf();
        leaf.size = size;
        leaf.file = &r.file;
    }
    SectionLayout layout(types);
    uint64_t contentSize = layout.Plan();
    if (contentSize > kPeMaxResourceBytes)
        return Fail(error, "the resources come to " + std::to_string(contentSize >> 20) +
                               " MiB; a setup holds at most " +
                               std::to_string(kPeMaxResourceBytes >> 20) + " MiB");

    // The new section after every byte and every address the stub uses.
    uint32_t sectionCount = static_cast<uint32_t>(image.sections.size());
    uint32_t headerAt = image.sectionTableOffset + sectionCount * kSectionHeaderSize;
    uint32_t firstRaw = image.sizeOfHeaders;
    for (const PeSection& s : image.sections)
        if (s.rawSize) firstRaw = std::min(firstRaw, s.rawOffset);
    if (headerAt + kSectionHeaderSize > firstRaw || headerAt + kSectionHeaderSize > stub.size())
        return Fail(error, "the stub's headers have no room for another section");
    for (uint32_t i = 0; i < kSectionHeaderSize; ++i)
        if (stub[headerAt + i])
            return Fail(error, "the stub's headers have no room for another section");
    uint64_t virtualEnd = 0;
    for (const PeSection& s : image.sections)
        virtualEnd = std::max<uint64_t>(
            virtualEnd,
            s.virtualAddress + RoundUp(std::max(s.virtualSize, s.rawSize), image.sectionAlignment));
    uint64_t rva = RoundUp(virtualEnd, image.sectionAlignment);
    uint64_t rawOffset = RoundUp(stub.size(), image.fileAlignment);
    uint64_t rawSize = RoundUp(contentSize, image.fileAlignment);
    uint64_t sizeOfImage = RoundUp(rva + contentSize, image.sectionAlignment);
    if (sizeOfImage > UINT32_MAX || rawOffset + rawSize > UINT32_MAX)
        return Fail(error, "the setup would not fit 32-bit addresses");

    std::vector<uint8_t> headers(stub.begin(), stub.end());
    uint8_t* h = headers.data();
    Put16(h + image.ntOffset + 4 + 2, sectionCount + 1);
    uint8_t* section = h + headerAt;
    memcpy(section, ".rsrc\0\0\0", 8);
    Put32(section + 8, static_cast<uint32_t>(contentSize));
    Put32(section + 12, static_cast<uint32_t>(rva));
    Put32(section + 16, static_cast<uint32_t>(rawSize));
    Put32(section + 20, static_cast<uint32_t>(rawOffset));
    Put32(section + 36, kResourceCharacteristics);
    uint8_t* opt = h + image.optionalOffset;
    Put32(opt + kOptSizeOfInitializedData,
          static_cast<uint32_t>(Get32(opt + kOptSizeOfInitializedData) + rawSize));
    Put32(opt + kOptSizeOfImage, static_cast<uint32_t>(sizeOfImage));
    Put32(opt + kOptCheckSum, 0);  // set once the whole file is written
    uint8_t* dir = opt + kOptDataDirectories + kResourceDirectory * 8;
    Put32(dir, static_cast<uint32_t>(rva));
    Put32(dir + 4, static_cast<uint32_t>(contentSize));

    Output out(output);
    if (!out.Good()) return Fail(error, output.u8string() + ": cannot be written");
    out.Write(headers.data(), headers.size());
    out.Zeros(rawOffset - headers.size());
    std::vector<uint8_t> directory = layout.Directory(static_cast<uint32_t>(rva));
    out.Write(directory.data(), directory.size());
    uint64_t total = rawOffset + rawSize;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyChunk]);
    for (auto& [type, names] : types)
        for (auto& [name, languages] : names)
            for (auto& [language, leaf] : languages) {
                out.Zeros(rawOffset + leaf.dataOffset - out.Written());
                if (!leaf.file) {
                    out.Write(stub.data() + leaf.stubOffset, static_cast<size_t>(leaf.size));
                    continue;
                }
                std::ifstream in(*leaf.file, std::ios::binary);
                for (uint64_t left = leaf.size; left;) {
                    size_t step = static_cast<size_t>(std::min<uint64_t>(left, kCopyChunk));
                    if (!in.read(reinterpret_cast<char*>(buffer.get()),
                                 static_cast<std::streamsize>(step)))
                        return Fail(error, leaf.file->u8string() + ": cannot be read");
                    out.Write(buffer.get(), step);
                    left -= step;
                    if (progress) progress(out.Written(), total);
                }
            }
    out.Zeros(total - out.Written());
    if (progress) progress(total, total);
    if (!out.Finish(image.optionalOffset + kOptCheckSum))
        return Fail(error, output.u8string() + ": cannot be written (disc full?)");
    return true;
}

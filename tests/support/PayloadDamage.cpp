#include "PayloadDamage.h"

#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "ScratchFiles.h"

namespace {

// The whole program, or false when it does not read.
bool ReadProgram(const std::wstring& path, std::string* bytes) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return false;
    bytes->clear();
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->append(chunk, got);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

struct Image {
    const std::string& bytes;
    const IMAGE_SECTION_HEADER* sections = nullptr;
    unsigned sectionCount = 0;

    // File offset of an RVA, or 0 when no section holds it.
    size_t Offset(DWORD rva, DWORD size) const {
        for (unsigned i = 0; i < sectionCount; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress + size <= s.SizeOfRawData) {
                size_t off = s.PointerToRawData + (rva - s.VirtualAddress);
                return off + size <= bytes.size() ? off : 0;
            }
        }
        return 0;
    }
};

template <typename T>
const T* At(const std::string& bytes, size_t off) {
    return off && off + sizeof(T) <= bytes.size() ? reinterpret_cast<const T*>(bytes.data() + off)
                                                  : nullptr;
}

// The entry of a resource directory whose name is the text or the number.
const IMAGE_RESOURCE_DIRECTORY_ENTRY* FindEntry(const std::string& bytes, size_t rootOff,
                                                size_t dirOff, const wchar_t* name, WORD id) {
    auto dir = At<IMAGE_RESOURCE_DIRECTORY>(bytes, dirOff);
    if (!dir) return nullptr;
    unsigned count = dir->NumberOfNamedEntries + dir->NumberOfIdEntries;
    for (unsigned i = 0; i < count; ++i) {
        auto e = At<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
            bytes,
            dirOff + sizeof(IMAGE_RESOURCE_DIRECTORY) + i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
        if (!e) return nullptr;
        if (e->NameIsString) {
            if (!name) continue;
            auto s = At<IMAGE_RESOURCE_DIR_STRING_U>(bytes, rootOff + e->NameOffset);
            if (!s || rootOff + e->NameOffset + 2 + s->Length * 2 > bytes.size()) continue;
            std::wstring text(
                reinterpret_cast<const wchar_t*>(bytes.data() + rootOff + e->NameOffset + 2),
                s->Length);
            if (text == name) return e;
        } else if (!name && (id == 0 || e->Id == id)) {
            return e;
        }
    }
    return nullptr;
}

// Where the archive resource of that type lies in the file's bytes.
bool FindArchive(const std::string& bytes, const wchar_t* resourceType, size_t* archive,
                 size_t* size, std::string* why) {
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return *why = "too short", false;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    auto nt = At<IMAGE_NT_HEADERS32>(bytes, dos->e_lfanew);
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE) return *why = "no PE header", false;
    Image image{bytes};
    image.sectionCount = nt->FileHeader.NumberOfSections;
    size_t secOff = dos->e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                    nt->FileHeader.SizeOfOptionalHeader;
    if (secOff + image.sectionCount * sizeof(IMAGE_SECTION_HEADER) > bytes.size())
        return *why = "bad section table", false;
    image.sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(bytes.data() + secOff);

    const IMAGE_DATA_DIRECTORY& res =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    size_t root = image.Offset(res.VirtualAddress, sizeof(IMAGE_RESOURCE_DIRECTORY));
    if (!root) return *why = "no resource directory", false;
    auto type = FindEntry(bytes, root, root, resourceType, 0);
    if (!type || !type->DataIsDirectory) return *why = "no such resource type", false;
    auto named = FindEntry(bytes, root, root + type->OffsetToDirectory, nullptr, 0);
    if (!named || !named->DataIsDirectory) return *why = "no resource of the type", false;
    auto lang = FindEntry(bytes, root, root + named->OffsetToDirectory, nullptr, 0);
    if (!lang || lang->DataIsDirectory) return *why = "no language entry", false;
    auto data = At<IMAGE_RESOURCE_DATA_ENTRY>(bytes, root + lang->OffsetToData);
    if (!data) return *why = "bad resource data entry", false;
    *archive = image.Offset(data->OffsetToData, data->Size);
    *size = data->Size;
    if (!*archive) return *why = "the resource lies outside the sections", false;
    return true;
}

DWORD U32(const std::string& bytes, size_t at) {
    DWORD value;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

void PutU32(std::string& bytes, size_t at, DWORD value) {
    memcpy(&bytes[at], &value, 4);
}

DWORD Crc(const std::string& bytes, size_t at, size_t size, DWORD crc = 0) {
    return DWORD(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), uInt(size)));
}

// Makes the check record after the data agree with the bytes as they are.
void RewriteCheckRecord(std::string& bytes, size_t archive, size_t size) {
    const DWORD total = U32(bytes, archive + 4), count = U32(bytes, archive + 8);
    const size_t record = archive + total;
    if (total + 16 + 4 * size_t(count) + 4 != size) return;  // none, or not ours
    DWORD directory = Crc(bytes, archive, 12);
    size_t pos = archive + 12;
    for (DWORD i = 0; i < count; ++i) {
        directory = Crc(bytes, pos, 264, directory);
        const DWORD packed = U32(bytes, pos + 260);
        PutU32(bytes, record + 16 + 4 * i, Crc(bytes, pos + 264, packed));
        pos += 264 + packed;
    }
    PutU32(bytes, record + 12, directory);
    PutU32(bytes, record + 16 + 4 * count, Crc(bytes, record, 16 + 4 * count));
}

}  // namespace

bool ReadArchiveResource(const std::wstring& exe, const wchar_t* type, std::string* archive,
                         std::string* why) {
    std::string bytes;
    if (!ReadProgram(exe, &bytes)) return *why = "cannot read the program", false;
    size_t at = 0, size = 0;
    if (!FindArchive(bytes, type, &at, &size, why)) return false;
    *archive = bytes.substr(at, size);
    return true;
}

bool WriteDamagedCopy(const std::wstring& exe, const std::wstring& damaged,
                      const std::string& entry, std::string* why, PayloadDamage damage,
                      const DamageOptions& options) {
    std::string bytes;
    if (!ReadProgram(exe, &bytes)) return *why = "cannot read the program", false;
    size_t archive = 0, size = 0;
    if (!FindArchive(bytes, options.archive, &archive, &size, why)) return false;
    if (size < 12 || memcmp(bytes.data() + archive, "SFXI", 4) != 0)
        return *why = "the resource is no archive", false;
    const size_t end = archive + size;
    const DWORD total = U32(bytes, archive + 4), count = U32(bytes, archive + 8);
    switch (damage) {
        case PayloadDamage::kHeader:
            bytes[archive + 3] ^= 0x20;  // "SFXI" becomes "SFXi"
            break;
        case PayloadDamage::kDirectory:
            PutU32(bytes, archive + 8, count + 1);
            break;
        case PayloadDamage::kCheckRecord:
            if (total + 20 + 4 * size_t(count) != size) return *why = "no check record", false;
            bytes[end - 1] ^= 0x01;
            break;
        default:
            break;
    }
    if (damage == PayloadDamage::kHeader || damage == PayloadDamage::kDirectory ||
        damage == PayloadDamage::kCheckRecord) {
        if (!WriteFileBytes(damaged, bytes)) return *why = "cannot write the copy", false;
        return true;
    }

    // Entry records: a 256-byte name, the unpacked and the packed size.
    size_t pos = archive + 12;
    for (DWORD i = 0; i < count && pos + 264 <= end; ++i) {
        const char* name = bytes.data() + pos;
        DWORD packed = U32(bytes, pos + 260);
        if (pos + 264 + packed > end) break;
        if (strnlen(name, 256) < 256 && lstrcmpiA(name, entry.c_str()) == 0) {
            if (packed < 16) return *why = "the entry is too small to damage", false;
            DWORD unpacked = U32(bytes, pos + 256);
            switch (damage) {
                case PayloadDamage::kFlippedByte:
                    bytes[pos + 264 + packed / 2] =
                        static_cast<char>(~bytes[pos + 264 + packed / 2]);
                    break;
                case PayloadDamage::kSizeZero:
                    PutU32(bytes, pos + 256, 0);
                    break;
                case PayloadDamage::kSizeTooLarge:
                    PutU32(bytes, pos + 256, unpacked + 4096);
                    break;
                case PayloadDamage::kRenamed:
                    bytes[pos] = '_';
                    break;
                default:
                    break;
            }
            if (options.recordAgrees) RewriteCheckRecord(bytes, archive, size);
            if (!WriteFileBytes(damaged, bytes)) return *why = "cannot write the copy", false;
            return true;
        }
        pos += 264 + packed;
    }
    return *why = "no entry " + entry + " in the archive", false;
}


#include "PayloadDamage.h"

#include <windows.h>

#include <cstring>

#include "MachineState.h"

namespace {

// Refers to the file's bytes without copying them, so the string must outlive it. Offset indexes
// sections without a check, so the table must have been tested against the file size first.
struct Image {
    const std::string& bytes;
    const IMAGE_SECTION_HEADER* sections = nullptr;
    unsigned sectionCount = 0;

    // File offset of an RVA, or 0 when no section holds it.
    size_t Offset(DWORD rva, DWORD size) const {
        for (unsigned i = 0; i < sectionCount; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            // Only the part of a section stored in the file counts. With VirtualAddress 0x5000 and
            // PointerToRawData 0x3000, RVA 0x5010 gives file offset 0x3010.
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress + size <= s.SizeOfRawData) {
                size_t off = s.PointerToRawData + (rva - s.VirtualAddress);
                return off + size <= bytes.size() ? off : 0;
            }
        }
        return 0;
    }
};

// Offset 0 means "not found", as in Image::Offset, and gives null just like a range that runs past
// the end.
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
    // A search by text passes over numbered entries, and a search by number passes over named
    // ones. Number 0 takes the first numbered entry, so the language level matches whatever the
    // language is.
    for (unsigned i = 0; i < count; ++i) {
        auto e = At<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
            bytes,
            dirOff + sizeof(IMAGE_RESOURCE_DIRECTORY) + i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
        if (!e) return nullptr;
        if (e->NameIsString) {
            if (!name) continue;
            // Name offsets count from the root of the resource tree, not from the directory being
            // searched. The length is in UTF-16 characters without a terminator: FILESYS has
            // length 7 and takes 14 bytes after the 2-byte length.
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

}  // namespace

bool WriteDamagedCopy(const std::wstring& exe, const std::wstring& damaged,
                      const std::string& entry, std::string* why, PayloadDamage damage) {
    std::string bytes;
    if (!ReadFileBytes(exe, &bytes)) return *why = "cannot read the program", false;
    auto dos = At<IMAGE_DOS_HEADER>(bytes, 0 + 0);
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return *why = "too short", false;
    dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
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
    auto type = FindEntry(bytes, root, root, L"FILESYS", 0);
    if (!type || !type->DataIsDirectory) return *why = "no FILESYS resource", false;
    auto named = FindEntry(bytes, root, root + type->OffsetToDirectory, nullptr, 107);
    if (!named || !named->DataIsDirectory) return *why = "no FILESYS 107", false;
    auto lang = FindEntry(bytes, root, root + named->OffsetToDirectory, nullptr, 0);
    if (!lang || lang->DataIsDirectory) return *why = "no FILESYS language entry", false;
    auto data = At<IMAGE_RESOURCE_DATA_ENTRY>(bytes, root + lang->OffsetToData);
    if (!data) return *why = "bad resource data entry", false;
    size_t archive = image.Offset(data->OffsetToData, data->Size);
    if (!archive || data->Size < 12 || memcmp(bytes.data() + archive, "SFXI", 4) != 0)
        return *why = "FILESYS is no archive", false;

    // Entry headers: a 256-byte name, the unpacked and the packed size.
    DWORD count;
    memcpy(&count, bytes.data() + archive + 8, 4);
    size_t pos = archive + 12, end = archive + data->Size;
    for (DWORD i = 0; i < count && pos + 264 <= end; ++i) {
        const char* name = bytes.data() + pos;
        DWORD packed;
        memcpy(&packed, bytes.data() + pos + 260, 4);
        if (pos + 264 + packed > end) break;
        if (strnlen(name, 256) < 256 && lstrcmpiA(name, entry.c_str()) == 0) {
            if (packed < 16) return *why = "the entry is too small to damage", false;
            DWORD size;
            memcpy(&size, bytes.data() + pos + 256, 4);
            switch (damage) {
                case PayloadDamage::kFlippedByte:
                    bytes[pos + 264 + packed / 2] =
                        static_cast<char>(~bytes[pos + 264 + packed / 2]);
                    break;
                case PayloadDamage::kSizeZero:
                    size = 0;
                    memcpy(&bytes[pos + 256], &size, 4);
                    break;
                case PayloadDamage::kSizeTooLarge:
                    size += 4096;
                    memcpy(&bytes[pos + 256], &size, 4);
                    break;
            }
            if (!WriteFileBytes(damaged, bytes)) return *why = "cannot write the copy", false;
            return true;
        }
        pos += 264 + packed;
    }
    return *why = "no entry " + entry + " in FILESYS", false;
}

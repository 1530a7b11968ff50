// Every DLL that setup.exe imports statically must be one that Windows
// always takes from the system folder, with imports of its own that are
// KnownDLLs too. Anything else could be loaded from a
// planted copy in the download folder before the program's first line runs.
// The programs people download also carry the PE flags and the load config
// that keep them safe, and no debugging sections.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

std::vector<uint8_t> ReadWholeFile(const char* path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path, "rb");
    if (!f) return data;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    fclose(f);
    return data;
}

// The names in the import directory of a 32-bit PE file, lower case.
bool ListImports(const std::vector<uint8_t>& file, std::vector<std::string>* names) {
    auto in = [&](size_t offset, size_t size) { return offset + size <= file.size(); };
    if (!in(0, sizeof(IMAGE_DOS_HEADER))) return false;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || !in(dos->e_lfanew, sizeof(IMAGE_NT_HEADERS32)))
        return false;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(file.data() + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return false;
    auto sections = IMAGE_FIRST_SECTION(nt);
    const int count = nt->FileHeader.NumberOfSections;
    auto toOffset = [&](DWORD rva, size_t* offset) {
        for (int i = 0; i < count; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.Misc.VirtualSize) {
                *offset = rva - s.VirtualAddress + s.PointerToRawData;
                return true;
            }
        }
        return false;
    };
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    size_t at;
    if (dir.VirtualAddress == 0 || !toOffset(dir.VirtualAddress, &at)) return false;
    for (;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        if (!in(at, sizeof(IMAGE_IMPORT_DESCRIPTOR))) return false;
        auto d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(file.data() + at);
        if (d->Name == 0) break;
        size_t nameAt;
        if (!toOffset(d->Name, &nameAt)) return false;
        std::string name;
        while (in(nameAt, 1) && file[nameAt]) name += static_cast<char>(tolower(file[nameAt++]));
        names->push_back(name);
    }
    // Delay-loaded imports would be resolved later, but through the same
    // search order; none are expected.
    const IMAGE_DATA_DIRECTORY& delay =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    if (delay.VirtualAddress != 0) names->push_back("<delay imports>");
    return true;
}

TEST(SetupImports, OnlySystemFolderDllsAreImported) {
    // Not shell32, ole32, oleaut32 nor comctl32: their own imports (shcore,
    // combase, uxtheme, ...) are not KnownDLLs everywhere, so the setup
    // loads them itself once it has restricted the search.
    // ntdll is mapped into every process before any import is resolved.
    const std::set<std::string> allowed = {
        "ntdll.dll", "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll",
    };
    const std::string dir = ORVANE_SETUP_DIR;
    for (const std::string& exe : {std::string(ORVANE_STUB), dir + "/core_setup_run.exe"}) {
        SCOPED_TRACE(exe);
        std::vector<uint8_t> file = ReadWholeFile(exe.c_str());
        ASSERT_FALSE(file.empty());
        std::vector<std::string> names;
        ASSERT_TRUE(ListImports(file, &names));
        EXPECT_NE(std::find(names.begin(), names.end(), "kernel32.dll"), names.end());
        for (const std::string& name : names) EXPECT_TRUE(allowed.count(name)) << name;
        // The unRAR library's power-management import in particular.
        EXPECT_EQ(std::find(names.begin(), names.end(), "powrprof.dll"), names.end());
    }
}

struct PeSection {
    std::string name;
    DWORD rva, size, raw;
};

// The headers and sections of a 32-bit PE file, long section names read
// from the COFF string table.
struct PeImage {
    std::vector<uint8_t> file;
    const IMAGE_NT_HEADERS32* nt = nullptr;
    std::vector<PeSection> sections;

    bool Read(const std::string& path) {
        file = ReadWholeFile(path.c_str());
        if (file.size() < sizeof(IMAGE_DOS_HEADER)) return false;
        auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
        if (dos->e_magic != IMAGE_DOS_SIGNATURE ||
            dos->e_lfanew + sizeof(IMAGE_NT_HEADERS32) > file.size())
            return false;
        nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(file.data() + dos->e_lfanew);
        if (nt->Signature != IMAGE_NT_SIGNATURE ||
            nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
            return false;
        const size_t strings = nt->FileHeader.PointerToSymbolTable +
                               size_t(nt->FileHeader.NumberOfSymbols) * IMAGE_SIZEOF_SYMBOL;
        auto table = IMAGE_FIRST_SECTION(nt);
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& h = table[i];
            std::string name(reinterpret_cast<const char*>(h.Name),
                             strnlen(reinterpret_cast<const char*>(h.Name), 8));
            if (name.size() > 1 && name[0] == '/') {
                const size_t at = strings + strtoul(name.c_str() + 1, nullptr, 10);
                if (nt->FileHeader.PointerToSymbolTable == 0 || at >= file.size()) return false;
                name = reinterpret_cast<const char*>(file.data() + at);
            }
            sections.push_back({name, h.VirtualAddress,
                                std::max<DWORD>(h.Misc.VirtualSize, h.SizeOfRawData),
                                h.PointerToRawData});
        }
        return true;
    }

    // The file's bytes at an address of the image, or null.
    const uint8_t* At(DWORD rva, size_t size) const {
        for (const PeSection& s : sections)
            if (rva >= s.rva && rva - s.rva + size <= s.size && s.raw + (rva - s.rva) + size <= file.size())
                return file.data() + s.raw + (rva - s.rva);
        return nullptr;
    }
};

// The downloaded programs: the setups, the stub that mksetup fills, mksetup.
std::vector<std::string> ReleasePrograms() {
    const std::string dir = ORVANE_SETUP_DIR;
    return {ORVANE_STUB, dir + "/core_setup_run.exe", ORVANE_MKSETUP};
}

TEST(SetupImports, ReleaseProgramsCarryTheirSafetyFlags) {
    for (const std::string& exe : ReleasePrograms()) {
        SCOPED_TRACE(exe);
        PeImage pe;
        ASSERT_TRUE(pe.Read(exe));
        const IMAGE_OPTIONAL_HEADER32& opt = pe.nt->OptionalHeader;
        EXPECT_TRUE(opt.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
        EXPECT_TRUE(opt.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
        EXPECT_TRUE(opt.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE);
        // A moved image needs its relocations.
        EXPECT_FALSE(pe.nt->FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED);
        EXPECT_NE(opt.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);
        // Windows 2000 (5.0) must still start it, to show the setup's refusal.
        EXPECT_LE(opt.MajorSubsystemVersion * 100 + opt.MinorSubsystemVersion, 500);

        // The load config, at the size that Windows 2000 and XP accept, with
        // the dependent DLLs taken from the system folder.
        const IMAGE_DATA_DIRECTORY& config = opt.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
        EXPECT_EQ(config.Size, 64u);
        auto lc = reinterpret_cast<const IMAGE_LOAD_CONFIG_DIRECTORY32*>(
            pe.At(config.VirtualAddress, sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32)));
        ASSERT_NE(lc, nullptr) << "no load config";
        EXPECT_EQ(lc->Size, 64u);
        // The dependent-load flags (Reserved1 in the compiler's header).
        EXPECT_EQ(lc->Reserved1, LOAD_LIBRARY_SEARCH_SYSTEM32);

        // Stripped: the debugging sections are in the file beside it.
        for (const PeSection& s : pe.sections) EXPECT_NE(s.name.rfind(".debug", 0), 0u) << s.name;
        EXPECT_NE(GetFileAttributesA((exe + ".debug").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST(SetupImports, TheProgramIsLargeAddressAware) {
    std::vector<uint8_t> file =
        ReadWholeFile((std::string(ORVANE_SETUP_DIR) + "/core_setup_run.exe").c_str());
    ASSERT_GT(file.size(), sizeof(IMAGE_DOS_HEADER));
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(file.data() + dos->e_lfanew);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace

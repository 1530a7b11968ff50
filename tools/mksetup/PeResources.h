// The stub setup's resources, read and written without the Windows API, so
// that mksetup makes the same setup on Linux and on Windows: the reader
// parses the sections and the resource directory of a 32-bit program, the
// writer lays the kept resources and the product's archives out in a new
// .rsrc section at the end of a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A resource type or name: a number, or a string (UTF-16, as stored).
struct PeResourceId {
    bool named = false;
    uint16_t id = 0;
    std::u16string name;
};

struct PeResource {
    PeResourceId type;
    PeResourceId name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    uint32_t fileOffset = 0;  // where its bytes lie in the file read
    uint32_t size = 0;
};

struct PeSection {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawOffset;
    uint32_t rawSize;
};

struct PeImage {
    uint32_t ntOffset = 0;        // "PE\0\0"
    uint32_t optionalOffset = 0;  // the optional header
    uint32_t sectionTableOffset = 0;
    uint32_t sectionAlignment = 0;
    uint32_t fileAlignment = 0;
    uint32_t sizeOfHeaders = 0;
    std::vector<PeSection> sections;
    std::vector<PeResource> resources;
};

// Parses a 32-bit Windows program held in memory. False, with one line in
// *error, for anything that is not one or whose resource directory is
// broken (truncated, pointing outside the file, looping).
bool ReadPeImage(const uint8_t* data, size_t size, PeImage* image, std::string* error);

// A resource to add or replace, read from a file while it is written.
struct PeNewResource {
    std::string type;  // a named type, such as "FILESYS"
    uint16_t id;
    std::filesystem::path file;
};

// The language of the written resources, that of resources compiled without
// a LANGUAGE statement (English, United States).
constexpr uint16_t kPeResourceLanguage = 0x409;

// The most the new resource section may hold: the setup's own limit, where
// the image no longer fits the 32-bit address space beside the system DLLs.
constexpr uint64_t kPeMaxResourceBytes = 1950ull << 20;

// Writes the stub with every resource of `added` (type, id, language 0x409)
// added or replaced and all its other resources kept byte for byte, in a
// new page-aligned section after everything the stub holds; SizeOfImage,
// the resource data directory and the checksum are set for it. Archives
// are copied in pieces, never held whole. `progress` (may be empty) gets
// the bytes written so far and the total.
bool WritePeWithResources(const std::vector<uint8_t>& stub, const PeImage& image,
                          const std::vector<PeNewResource>& added,
                          const std::filesystem::path& output, std::string* error,
                          const std::function<void(uint64_t, uint64_t)>& progress = {});

// The PE checksum of a whole file held in memory (the field itself counts as
// zero); for tests.
uint32_t PeChecksum(const uint8_t* data, size_t size, uint32_t checksumOffset);

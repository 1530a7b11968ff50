// Loading the archive fixtures the build generates, so that reading one byte
// past an archive faults: natively the buffer is exactly the file's size
// (AddressSanitizer), on Windows it ends at a no-access page.
#pragma once

#include <cstdint>
#include <string>

#include "config/AnsiText.h"

#ifdef _WIN32
#define FSW(text) L##text
#else
#define FSW(text) u##text
#endif

class FixtureBytes {
public:
    FixtureBytes() = default;
    explicit FixtureBytes(const std::string& bytes);
    ~FixtureBytes();
    FixtureBytes(const FixtureBytes&) = delete;
    FixtureBytes& operator=(const FixtureBytes&) = delete;

    const void* data() const { return data_; }
    uint32_t size() const { return size_; }

private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    void* block_ = nullptr;
};

// The folder the build wrote the fixtures to (ORVANE_ARCHIVE_FIXTURES).
std::string FixtureDir();
// Whole file; fails the calling test when it cannot be read.
std::string ReadHostFile(const std::string& utf8Path);

/*
 * Turns fixture archives on disk into memory blocks laid out to their last byte. A test joins
 * FixtureDir with a fixture name, reads it through ReadHostFile and hands the string to
 * FixtureBytes, which copies it. An unreadable file gives a test failure and an empty string, and
 * the caller runs on.
 */
#include "ArchiveFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

FixtureBytes::FixtureBytes(const std::string& bytes) : size_(static_cast<uint32_t>(bytes.size())) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_t page = info.dwPageSize;
    size_t span = (bytes.size() + page - 1) / page * page;
    block_ = VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block_) return;
    DWORD old;
    VirtualProtect(static_cast<uint8_t*>(block_) + span, page, PAGE_NOACCESS, &old);
    // With 4096-byte pages, 5000 bytes give a span of 8192 and start at offset 3192, so the byte
    // after them opens the no-access page.
    data_ = static_cast<uint8_t*>(block_) + span - bytes.size();
#else
    // malloc(0) may return null, so empty input asks for one byte.
    block_ = malloc(bytes.size() ? bytes.size() : 1);
    data_ = static_cast<uint8_t*>(block_);
#endif
    if (data_) memcpy(data_, bytes.data(), bytes.size());
}

FixtureBytes::~FixtureBytes() {
#ifdef _WIN32
    if (block_) VirtualFree(block_, 0, MEM_RELEASE);
#else
    free(block_);
#endif
}

std::string FixtureDir() {
    const char* dir = getenv("ORVANE_ARCHIVE_FIXTURES");
    return dir ? dir : "";
}

std::string ReadHostFile(const std::string& utf8Path) {
#ifdef _WIN32
    wchar_t wide[1024];
    if (!MultiByteToWideChar(CP_UTF8, 0, utf8Path.c_str(), -1, wide, 1024)) wide[0] = 0;
    FILE* file = _wfopen(wide, L"rb");
#else
    FILE* file = fopen(utf8Path.c_str(), "rb");
#endif
    if (!file) {
        ADD_FAILURE() << "cannot read " << utf8Path;
        return std::string();
    }
    std::string bytes;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, n);
    fclose(file);
    return bytes;
}

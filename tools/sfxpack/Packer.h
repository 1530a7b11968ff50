// Writes resource archives: collects the input files in storage order with
// their archive names, then compresses them (in parallel, big files in
// pieces, order kept) into one archive file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PackItem {
    std::filesystem::path path;
    std::string name;  // ANSI code page, at most 255 bytes
    uint64_t size = 0;
};

// Entries larger than this are compressed in pieces of this size (the last
// one shorter), each on its own thread, and joined into one zlib stream. The
// piece size alone fixes the output, never the number of threads.
constexpr uint32_t kPackPieceBytes = 4u << 20;

struct PackOptions {
    unsigned jobs = 0;                      // 0: one per core
    bool progress = false;                  // show a progress line on stderr for large inputs
    uint32_t pieceBytes = kPackPieceBytes;  // 0: every entry in one piece
};

// Turns the inputs into items in storage order. A folder gives its regular
// files in byte order of their names; a file gives itself. With an order
// file, the files it lists (one name per line, relative to its folder, "#"
// lines and blank lines skipped) come first in its order and the order file
// itself is never stored. Fails with one line naming the file on a name that
// does not convert, is too long, or equals another without regard to ASCII
// case, and on anything that cannot be stored.
bool CollectPackItems(const std::vector<std::filesystem::path>& inputs,
                      const std::filesystem::path* orderFile, std::vector<PackItem>& items,
                      std::string& error);

// Writes the archive. The output appears only when it is complete: it is
// written beside under a temporary name and renamed at the end.
bool WriteArchive(const std::vector<PackItem>& items, const std::filesystem::path& output,
                  const PackOptions& options, std::string& error);

// The archive name for a file name as the file system gives it (UTF-8 on
// Linux, UTF-16 on Windows); false with a message when it cannot be stored.
bool ArchiveNameFor(const std::filesystem::path& fileName, std::string& name, std::string& error);

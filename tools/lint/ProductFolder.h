// A product folder: one sub-folder per resource archive, packed with the
// packer's own rules (byte order of names; SCRIPT/order.txt first).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Packer.h"

struct ProductArchive {
    const char* type;  // the resource type name, also the sub-folder's name
    int id;            // the resource id
};
constexpr ProductArchive kProductArchives[] = {
    {"FILESYS", 107},
    {"LOCAL", 115},
    {"SCREENSHOTS", 116},
    {"SCRIPT", 117},
};
constexpr size_t kProductArchiveCount = sizeof(kProductArchives) / sizeof(kProductArchives[0]);

// The items of one archive in storage order, as the linked build packs them;
// a missing sub-folder gives none. False with the packer's message.
bool CollectProductArchive(const std::filesystem::path& product, const ProductArchive& archive,
                           std::vector<PackItem>& items, std::string& error);

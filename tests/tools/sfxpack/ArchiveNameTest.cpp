// Archive names the packer derives from file names (UTF-8 on Linux).
#include <gtest/gtest.h>

#include <string>

#include "Packer.h"

namespace {

TEST(ArchiveName, ConvertsToWindows1252OrRefuses) {
    struct Case {
        std::string fileName;
        const char* stored;  // null: refused
    };
    const Case cases[] = {
        {"readme.txt", "readme.txt"},
        {"Caf\xC3\xA9.txt", "Caf\xE9.txt"},
        {"\xE2\x82\xAC"
         "5.txt",
         "\x80"
         "5.txt"},                         // the euro sign sits at 0x80
        {std::string(255, 'a'), nullptr},  // filled in below
        {std::string(256, 'a'), nullptr},
        {std::string(254, 'a') + "\xC3\xA9", nullptr},  // 256 UTF-8 bytes, 255 stored
        {"\xE6\x97\xA5.txt", nullptr},                  // not in the code page
        {"\xF0\x9F\x98\x80.txt", nullptr},              // outside the BMP
        {"bad\xFF.txt", nullptr},                       // not UTF-8
        {"over\xC0\xAElong.txt", nullptr},              // overlong "."
        {"cut\xC3", nullptr},
    };
    std::string longest(255, 'a');
    std::string longestAccent = std::string(254, 'a') + "\xE9";
    for (const Case& c : cases) {
        const char* expected = c.stored;
        if (c.fileName == longest) expected = longest.c_str();
        if (c.fileName == std::string(254, 'a') + "\xC3\xA9") expected = longestAccent.c_str();
        std::string name, error;
        bool ok = ArchiveNameFor(std::filesystem::u8path(c.fileName), name, error);
        EXPECT_EQ(expected != nullptr, ok) << c.fileName.size() << " bytes: " << error;
        if (expected && ok) {
            EXPECT_EQ(expected, name);
        }
        if (!expected) {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace

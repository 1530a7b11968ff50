// A disc that fills part-way through a pass that replaces the user's files:
// the backups take room until the pass completes, so the originals must be
// back in place when the setup ends with its data error.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "PlanTestSupport.h"
#include "TransferTestSupport.h"

namespace {

struct DiscFullCase {
    const char* what;
    size_t originalBytes;  // the user's file on the small drive
    std::string file;      // the entry that replaces it (%S: the source folder)
    std::wstring target;   // its name in the installation folder
};

TEST(DiscFull, TheOriginalsAreBackWhenTheDiscFillsUp) {
    ASSERT_TRUE(LoadTestProduct());
    ASSERT_TRUE(getenv("ORVANE_TEST_DRIVE")) << "run through run-with-fixtures.sh";
    const std::wstring rar = FixturesFolder() + L"\\rar";
    ASSERT_TRUE(PathExists(rar + L"\\vol.part1.rar")) << "run with --rar";
    const std::wstring root = MakeScratchFolder(L"disc-full");
    const std::wstring source = root + L"\\disc";
    CreateDirectoryW(source.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(source + L"\\big.src", MakeBytes(6 * 1048576, 3)));
    // The drive holds 8 MiB.
    const std::wstring game = std::wstring(_wgetenv(L"ORVANE_TEST_DRIVE")) + L"\\Game";
    const DiscFullCase cases[] = {
        {"a copied file", 5 * 1048576, "<File Source=\"big.src\" Target=\"big.dat\"/>", L"big.dat"},
        {"an archive entry", 8 * 1048576 - 100 * 1024,
         "<Archive Source=\"" + Narrow(rar) + "\\vol.part1.rar\"/>", L"big.bin"},
    };
    for (const DiscFullCase& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(game);
        ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
        const std::string original = MakeBytes(c.originalBytes, 11);
        ASSERT_TRUE(WriteFileBytes(game + L"\\" + c.target, original));
        ChildRun run = RunTransferChild(
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/>"
            "</InstallTypes><Install NumDisks=\"1\"><Files>" +
                c.file + "</Files></Install></OrvaneSetup>",
            game, source);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u) << "3 would mean the pass reported success";
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].text, L"Disc full.\n\nPut back.");
        EXPECT_TRUE(ReadFileBytes(game + L"\\" + c.target) == original) << "the original is back";
        EXPECT_FALSE(HasBackupFolder(game)) << "no backup is left behind";
    }
    RemoveTree(game);
    RemoveTree(root);
}

}  // namespace

// Archive entries and folders named outside ASCII, as a German or an
// American user's system sees them: the program runs once under each
// locale (their OEM code pages differ from the ANSI one, and neither holds
// Japanese). The archives come from rar, which stores names in Unicode.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "TransferTestSupport.h"
#include "config/Archives.h"
#include "install/FileTransfer.h"
#include "install/InstallPlan.h"
#include "install/Rollback.h"
#include "services/FolderTree.h"
#include "vornXML/XMLTree.h"

namespace {

const std::wstring kJapaneseFolder = L"\u65e5\u672c\u8a9e";          // 日本語
const std::wstring kJapaneseFile = L"\u30d5\u30a1\u30a4\u30eb.txt";  // ファイル.txt

std::wstring Repeat(const std::wstring& part, int times) {
    std::wstring out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

const std::wstring kLongEntry = Repeat(L"Lang", 30) + L"\\" + Repeat(L"Name", 40) + L".txt";

// Every file and folder below root, by relative UTF-16 path, folders
// ending in a backslash.
void ListWide(const std::wstring& root, const std::wstring& rel, std::vector<std::wstring>* out) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root + L"\\" + rel + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out->push_back(rel + name + L"\\");
            ListWide(root, rel + name + L"\\", out);
        } else {
            out->push_back(rel + name);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

std::vector<std::wstring> ListWide(const std::wstring& root) {
    std::vector<std::wstring> out;
    ListWide(root, L"", &out);
    std::sort(out.begin(), out.end());
    return out;
}

std::string Utf8(const std::wstring& text) {
    std::string out(text.size() * 4 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], int(out.size()), nullptr,
                                nullptr);
    out.resize(n > 0 ? size_t(n - 1) : 0);
    return out;
}

class ArchiveNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        rar_ = FixturesFolder() + L"\\rar";
        ASSERT_TRUE(PathExists(rar_ + L"\\names.rar")) << "run through run-with-fixtures.sh --rar";
        root_ = MakeScratchFolder(L"archive-names");
        // Lower case already, as the extraction makes the folder it creates.
        install_ = root_ + L"\\spiele\\j\u00e4ger";
        wcscpy(g_InstallPath, install_.c_str());
        g_CurrentDisk = 1;
        g_BytesDone = 0;
        g_MissingVolume[0] = 0;
        g_TransferCancelQuery = nullptr;
        g_PositionReport = nullptr;
        ClearRollbackList();
    }
    void TearDown() override {
        ClearRollbackList();
        RemoveTree(root_);
    }
    void Run(const std::string& archive) {
        vorn::XMLTreeNode* root = UseScript(
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/>"
            "</InstallTypes><Install NumDisks=\"1\"><Files><Archive Source=\"" +
            Narrow(rar_ + L"\\" + Widen(archive)) + "\"/></Files></Install></OrvaneSetup>");
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(LoadInstallTypes(root));
        ASSERT_TRUE(InstallFiles(root->FindChild("Install")->GetChild(0), g_FileSysFs, nullptr));
    }
    std::wstring rar_, root_, install_;
};

// The folder with an umlaut is the one written to, and each entry lands
// under its own name, also one longer than a Windows ANSI name can be.
TEST_F(ArchiveNamesTest, EntriesLandUnderTheirOwnNamesInAFolderWithAnUmlaut) {
    Run("names.rar");
    const std::wstring german = L"J\u00e4ger.txt";
    const std::wstring japanese = kJapaneseFolder + L"\\" + kJapaneseFile;
    EXPECT_EQ(ReadFileBytes(install_ + L"\\" + german), "J\xc3\xa4ger\n");
    EXPECT_EQ(ReadFileBytes(install_ + L"\\" + japanese), "nihongo\n");
    EXPECT_EQ(ReadFileBytes(install_ + L"\\" + kLongEntry), "long\n");
    // Nothing was written anywhere else: not beside the folder, nor under
    // another spelling of a name.
    std::vector<std::wstring> expected = {
        L"spiele\\",
        L"spiele\\j\u00e4ger\\",
        L"spiele\\j\u00e4ger\\" + german,
        L"spiele\\j\u00e4ger\\" + kJapaneseFolder + L"\\",
        L"spiele\\j\u00e4ger\\" + japanese,
        L"spiele\\j\u00e4ger\\" + Repeat(L"Lang", 30) + L"\\",
        L"spiele\\j\u00e4ger\\" + kLongEntry,
    };
    std::sort(expected.begin(), expected.end());
    std::vector<std::wstring> found = ListWide(root_);
    EXPECT_EQ(found, expected);
    // Recorded under the names written, so that a roll-back finds them.
    EXPECT_EQ(GetRollbackTargetCount(), 3u);
    for (const std::wstring& entry : {german, japanese, kLongEntry})
        EXPECT_TRUE(IsRollbackTarget((install_ + L"\\" + entry).c_str())) << Utf8(entry);
}

// The user's own file of a non-ASCII name is backed up before the entry
// replaces it, and comes back when the installation is rolled back.
TEST_F(ArchiveNamesTest, AReplacedFileWithAnUmlautComesBackOnRollBack) {
    ASSERT_EQ(CreateDirectoryTree(install_.c_str()), 0u);
    const std::wstring german = install_ + L"\\J\u00e4ger.txt";
    ASSERT_TRUE(WriteFileBytes(german, "the user's own"));
    Run("names.rar");
    EXPECT_EQ(ReadFileBytes(german), "J\xc3\xa4ger\n");
    RollBackInstalledFiles();
    EXPECT_EQ(ReadFileBytes(german), "the user's own");
    EXPECT_FALSE(PathExists(install_ + L"\\" + kJapaneseFolder + L"\\" + kJapaneseFile));
    EXPECT_FALSE(PathExists(install_ + L"\\" + kLongEntry));
    EXPECT_FALSE(HasBackupFolder(install_));
}

// A missing volume is named as it is on disc, Japanese folder included.
TEST_F(ArchiveNamesTest, AMissingVolumeIsNamedInUnicode) {
    const std::wstring discFolder = root_ + L"\\" + kJapaneseFolder;
    ASSERT_TRUE(CreateDirectoryW(discFolder.c_str(), nullptr));
    const std::wstring first = discFolder + L"\\vol.part1.rar";
    ASSERT_TRUE(CopyFileW((rar_ + L"\\vol.part1.rar").c_str(), first.c_str(), FALSE));
    ASSERT_NE(UseScript("<OrvaneSetup><Install NumDisks=\"1\"/></OrvaneSetup>"), nullptr);
    EXPECT_FALSE(ExtractArchive(first.c_str(), (install_ + L"\\").c_str(), ArchiveCallback));
    EXPECT_EQ(std::wstring(g_MissingVolume), discFolder + L"\\vol.part2.rar");
}

}  // namespace

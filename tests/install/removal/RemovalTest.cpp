// Removing installed files: File targets (all, or only those this run
// wrote), Remove patterns and the folders that become empty, on real files.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "install/FileTarget.h"
#include "install/InstallPlan.h"
#include "install/Removal.h"
#include "install/Rollback.h"
#include "services/FolderTree.h"
#include "vornXML/XMLTree.h"

namespace {

// Every file and folder below root, as relative paths; folders end in "\".
void Collect(const std::wstring& root, const std::wstring& rel, std::set<std::string>* out) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root + rel + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out->insert(Narrow(rel + name + L"\\"));
            Collect(root, rel + name + L"\\", out);
        } else {
            out->insert(Narrow(rel + name));
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

std::set<std::string> Tree(const std::wstring& root) {
    std::set<std::string> out;
    Collect(root + L"\\", L"", &out);
    return out;
}

// Makes the files (and their folders) below root; names ending in "\" are
// folders.
void Make(const std::wstring& root, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        std::wstring full = root + L"\\" + Widen(p);
        for (size_t i = root.size() + 1; i < full.size(); ++i)
            if (full[i] == L'\\') CreateDirectoryW(full.substr(0, i).c_str(), nullptr);
        if (full.back() != L'\\') {
            ASSERT_TRUE(WriteFileBytes(full, p));
        }
    }
}

const vorn::XMLTreeNode* FilesSection(const std::string& body) {
    vorn::XMLTreeNode* root =
        UseScript("<OrvaneSetup><Install><Files>" + body + "</Files></Install></OrvaneSetup>");
    return root ? root->FindNode("Install/Files") : nullptr;
}

// Lets go of a file another program holds, a while after the first try.
DWORD WINAPI ReleaseLater(LPVOID handle) {
    Sleep(100);
    CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

class RemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        base_ = MakeScratchFolder(
            L"removal-" + Widen(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        install_ = base_ + L"\\Game";
        CreateDirectoryW(install_.c_str(), nullptr);
        wcscpy(g_InstallPath, install_.c_str());
        ClearRollbackList();
    }
    void TearDown() override { ClearRollbackList(); }

    // The installation folder lengthened to exactly length characters.
    std::wstring FolderOfLength(size_t length) const {
        return install_ + L"\\" + std::wstring(length - install_.size() - 1, L'd');
    }

    std::wstring base_;
    std::wstring install_;
};

struct PatternCase {
    const char* what;
    std::string remove;  // Remove elements
    std::set<std::string> left;
};

TEST_F(RemovalTest, RemovePatternsAndTheirFolders) {
    const std::vector<std::string> files = {"a.log",      "b.LOG",       "keep.txt", "sub\\c.log",
                                            "sub\\d.txt", "logs\\e.log", "dir.log\\"};
    const std::vector<PatternCase> cases = {
        {"a pattern without folder works in the installation folder",
         R"(<Remove Target="*.log"/>)",
         {"keep.txt", "sub\\", "sub\\c.log", "sub\\d.txt", "logs\\", "logs\\e.log", "dir.log\\"}},
        {"a folder in Target, expanded; RemoveFolder keeps a folder that is not empty",
         R"(<Remove Target="%var:install_path%\sub\*.log" RemoveFolder="1"/>)",
         {"a.log", "b.LOG", "keep.txt", "sub\\", "sub\\d.txt", "logs\\", "logs\\e.log",
          "dir.log\\"}},
        {"TargetPath with RemoveFolder removes the emptied folder",
         R"(<Remove TargetPath="%var:install_path%\logs" Target="*" RemoveFolder="1"/>)",
         {"a.log", "b.LOG", "keep.txt", "sub\\", "sub\\c.log", "sub\\d.txt", "dir.log\\"}},
        {"RemoveFolder 0 leaves the emptied folder",
         R"(<REMOVE TargetPath="%var:install_path%\logs" Target="e.?og" RemoveFolder="0"/>)",
         {"a.log", "b.LOG", "keep.txt", "sub\\", "sub\\c.log", "sub\\d.txt", "logs\\",
          "dir.log\\"}},
        {"no match deletes nothing",
         R"(<Remove Target="*.none"/>)",
         {"a.log", "b.LOG", "keep.txt", "sub\\", "sub\\c.log", "sub\\d.txt", "logs\\",
          "logs\\e.log", "dir.log\\"}},
    };
    for (const PatternCase& c : cases) {
        RemoveTree(install_);
        CreateDirectoryW(install_.c_str(), nullptr);
        Make(install_, files);
        EXPECT_TRUE(RemoveFiles(FilesSection(c.remove), install_.c_str(), false));
        EXPECT_EQ(Tree(install_), c.left) << c.what;
    }
}

TEST_F(RemovalTest, RestrictedRemovalDeletesOnlyWhatThisRunWrote) {
    const std::wstring other = base_ + L"\\Other";
    // A sibling whose name begins with the installation folder's.
    const std::wstring sibling = base_ + L"\\Game2";
    const std::string body =
        "<File Source=\"a.dat\"/>"
        "<File Source=\"x\\b.dat\" Target=\"data\\b.dat\"/>"
        "<File Source=\"c.dat\"" +
        std::string(" TargetPath=\"") + Narrow(other) + "\"/>" +
        "<File Source=\"d.dat\" Target=\"" + Narrow(sibling) + "\\d.dat\"/>" +
        "<File Source=\"e.dat\"/>";
    for (const WCHAR* path :
         {L"\\Game\\a.dat", L"\\Game\\data\\b.dat", L"\\Other\\c.dat", L"\\Game2\\d.dat"})
        ASSERT_TRUE(AddRollbackTarget((base_ + path).c_str()));
    Make(base_,
         {"Game\\a.dat", "Game\\data\\b.dat", "Game\\e.dat", "Other\\c.dat", "Game2\\d.dat"});

    EXPECT_TRUE(RemoveFiles(FilesSection(body), install_.c_str(), true));
    // e.dat was not written by this run; the emptied data folder went, the
    // folders outside the installation folder stay although empty.
    EXPECT_EQ(Tree(base_), (std::set<std::string>{"Game\\", "Game\\e.dat", "Other\\", "Game2\\"}));

    // Unrestricted, every target goes.
    EXPECT_TRUE(RemoveFiles(FilesSection(body), install_.c_str(), false));
    EXPECT_EQ(Tree(base_), (std::set<std::string>{"Game\\", "Other\\", "Game2\\"}));
}

struct TargetCase {
    std::string entry;
    std::wstring path;
};

// The one rule the copy places a File by, and the removal finds it by.
TEST_F(RemovalTest, FileTargetsResolveAsTheCopyPlacesThem) {
    const std::wstring other = base_ + L"\\Other";
    const std::vector<TargetCase> cases = {
        {R"(<File Source="a.dat"/>)", install_ + L"\\a.dat"},
        {R"(<File Source="x\a.dat"/>)", install_ + L"\\x\\a.dat"},
        {R"(<File Source="a.dat" Target="sub\b.dat"/>)", install_ + L"\\sub\\b.dat"},
        {R"(<File Source="a.dat" TargetPath="rel"/>)", install_ + L"\\rel\\a.dat"},
        {R"(<File Source="a.dat" TargetPath="rel" Target="sub\b.dat"/>)",
         install_ + L"\\rel\\sub\\b.dat"},
        {"<File Source=\"a.dat\" TargetPath=\"" + Narrow(other) + "\"/>", other + L"\\a.dat"},
        // A folder with a drive ignores TargetPath and the installation folder.
        {"<File Source=\"a.dat\" TargetPath=\"rel\" Target=\"" + Narrow(other) + "\\b.dat\"/>",
         other + L"\\b.dat"},
        {R"(<File Source="a.dat" Target="%var:install_path%\c.dat"/>)", install_ + L"\\c.dat"},
    };
    for (const TargetCase& c : cases) {
        const vorn::XMLTreeNode* files = FilesSection(c.entry);
        ASSERT_TRUE(files && files->GetChildCount() == 1) << c.entry;
        FileTarget target;
        ASSERT_TRUE(ResolveFileTarget(files->GetChild(0), install_.c_str(), &target)) << c.entry;
        EXPECT_EQ(std::wstring(target.path), c.path) << c.entry;
        EXPECT_EQ(std::wstring(target.folder) + L"\\" + target.name, c.path) << c.entry;
    }

    // Over-long: no target at all rather than a cut path naming another file.
    // "\sub\b.dat" adds 10 characters; the path holds 1024 with its
    // terminator.
    const vorn::XMLTreeNode* files = FilesSection(R"(<File Source="a.dat" Target="sub\b.dat"/>)");
    ASSERT_TRUE(files);
    FileTarget target;
    EXPECT_TRUE(ResolveFileTarget(files->GetChild(0), FolderOfLength(1013).c_str(), &target));
    EXPECT_EQ(wcslen(target.path), 1023u);
    EXPECT_FALSE(ResolveFileTarget(files->GetChild(0), FolderOfLength(1014).c_str(), &target));
}

// The copy stops on a target too long to hold (see the transfer's tests);
// the removal skips it and goes on with the rest.
TEST_F(RemovalTest, OverLongTargetIsSkippedAndTheRestRemoved) {
    Make(install_, {"a.dat", "keep.dat"});
    const std::string body = "<File Source=\"keep.dat\" Target=\"" + std::string(100, 't') +
                             "\\keep.dat\"/>"
                             "<File Source=\"a.dat\" TargetPath=\"" +
                             Narrow(install_) + "\"/>";
    EXPECT_TRUE(RemoveFiles(FilesSection(body), FolderOfLength(1000).c_str(), false));
    EXPECT_EQ(Tree(install_), (std::set<std::string>{"keep.dat"}));
}

TEST_F(RemovalTest, DeleteWithRetries) {
    Make(install_, {"plain.txt", "locked.txt", "ro.txt", "folder\\"});
    ASSERT_TRUE(SetFileAttributesW((install_ + L"\\ro.txt").c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    HANDLE held = CreateFileW((install_ + L"\\locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    struct Case {
        const WCHAR* folder;
        const WCHAR* name;
        bool deleted;
    };
    const std::wstring missing = install_ + L"\\none";
    const std::vector<Case> cases = {
        {install_.c_str(), L"plain.txt", true},
        {install_.c_str(), L"ro.txt", true},  // after its attributes are cleared
        {install_.c_str(), L"gone.txt", false},
        {missing.c_str(), L"gone.txt", false},
        {install_.c_str(), L"locked.txt", false},  // in use throughout the retries
        {install_.c_str(), L"folder", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteFileWithRetries(c.folder, c.name), c.deleted) << Narrow(c.name);
    CloseHandle(held);
    EXPECT_EQ(Tree(install_), (std::set<std::string>{"locked.txt", "folder\\"}));

    // Released during the retries: one of them deletes it.
    HANDLE released = CreateFileW((install_ + L"\\locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(released, INVALID_HANDLE_VALUE);
    HANDLE releaser = CreateThread(nullptr, 0, ReleaseLater, released, 0, nullptr);
    ASSERT_NE(releaser, nullptr);
    EXPECT_TRUE(DeleteFileWithRetries(install_.c_str(), L"locked.txt"));
    WaitForSingleObject(releaser, INFINITE);
    CloseHandle(releaser);
    EXPECT_EQ(Tree(install_), (std::set<std::string>{"folder\\"}));
}

}  // namespace

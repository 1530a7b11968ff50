#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ImmutableFolder.h"
#include "services/FolderTree.h"

namespace {

bool IsFolder(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Removes a folder and everything in it (test scratch only).
void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

// A fresh scratch folder under the prefix's temp folder, removed afterwards.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        WCHAR tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        root_ = std::wstring(tmp) + L"orvane-tree-" + std::to_wstring(GetCurrentProcessId());
        Fresh();
    }
    void TearDown() override { RemoveTree(root_); }
    // The scratch folder, empty.
    void Fresh() {
        RemoveTree(root_);
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    }
    std::wstring root_;
};

// Both ways of making a folder tree keep one contract; the one that never
// follows a reparse point is tried against links in the transfer's tests.
struct TreeMaker {
    const char* name;
    DWORD (*create)(const WCHAR* path);
};
const TreeMaker kTreeMakers[] = {{"by path", CreateDirectoryTree},
                                 {"inside held folders", CreateFolderTreeNoFollow}};

TEST_F(Scratch, CreatesEveryMissingFolder) {
    for (const TreeMaker& m : kTreeMakers) {
        SCOPED_TRACE(m.name);
        Fresh();
        // The first folder exists already; the next two are made in order.
        ASSERT_TRUE(CreateDirectoryW((root_ + L"\\a").c_str(), nullptr));
        EXPECT_EQ(m.create((root_ + L"\\a\\b\\c").c_str()), 0u);
        EXPECT_TRUE(IsFolder(root_ + L"\\a\\b\\c"));
        // Everything there already: still success.
        EXPECT_EQ(m.create((root_ + L"\\a\\b\\c").c_str()), 0u);
    }
}

TEST_F(Scratch, BackslashesAndNamesAreTakenAsWritten) {
    for (const TreeMaker& m : kTreeMakers) {
        SCOPED_TRACE(m.name);
        Fresh();
        struct Case {
            const wchar_t* tail;
            const wchar_t* made;
        } cases[] = {
            {L"\\t1\\", L"\\t1"},          // trailing backslash
            {L"\\\\t2\\\\x", L"\\t2\\x"},  // doubled ones
            {L"\\Spiele \u00c4\u00d6\u00dc \u00e9t\u00e9",
             L"\\Spiele \u00c4\u00d6\u00dc \u00e9t\u00e9"},
            {L"\\\u30b2\u30fc\u30e0\\\u8868", L"\\\u30b2\u30fc\u30e0\\\u8868"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(m.create((root_ + c.tail).c_str()), 0u) << std::wstring(c.tail).c_str();
            EXPECT_TRUE(IsFolder(root_ + c.made)) << std::wstring(c.made).c_str();
        }
    }
}

TEST_F(Scratch, DriveOnlyAndEmptyPathsNeedNothing) {
    EXPECT_EQ(CreateDirectoryTree(L"C:"), 0u);
    EXPECT_EQ(CreateDirectoryTree(L"C:\\"), 0u);
    EXPECT_EQ(CreateDirectoryTree(L""), 0u);
    EXPECT_EQ(CreateDirectoryTree(L"\\\\"), 0u);
}

TEST_F(Scratch, FileStandingInTheWay) {
    for (const TreeMaker& m : kTreeMakers) {
        SCOPED_TRACE(m.name);
        Fresh();
        ASSERT_TRUE(WriteFile(root_ + L"\\file"));
        // The file is reported where it stands, in the middle of the path or as
        // its last folder, instead of a success with the folder missing.
        EXPECT_EQ(m.create((root_ + L"\\file\\sub").c_str()), DWORD(ERROR_ALREADY_EXISTS));
        EXPECT_EQ(m.create((root_ + L"\\file").c_str()), DWORD(ERROR_ALREADY_EXISTS));
        EXPECT_EQ(m.create((root_ + L"\\file\\").c_str()), DWORD(ERROR_ALREADY_EXISTS));
        EXPECT_FALSE(IsFolder(root_ + L"\\file"));
    }
}

TEST_F(Scratch, AccessDeniedStopsAtTheFirstFailure) {
    for (const TreeMaker& m : kTreeMakers) {
        SCOPED_TRACE(m.name);
        Fresh();
        std::wstring locked = root_ + L"\\locked";
        ASSERT_TRUE(CreateDirectoryW(locked.c_str(), nullptr));
        // A sibling made before the lock shows that existing folders are passed.
        ASSERT_TRUE(CreateDirectoryW((root_ + L"\\open").c_str(), nullptr));
        {
            ImmutableFolder lock(locked);
            ASSERT_TRUE(lock.Locked()) << lock.Problem();
            EXPECT_EQ(m.create((locked + L"\\a\\b").c_str()), DWORD(ERROR_ACCESS_DENIED));
            EXPECT_FALSE(IsFolder(locked + L"\\a"));
            // The folder itself exists: nothing to create, no error.
            EXPECT_EQ(m.create(locked.c_str()), 0u);
            EXPECT_EQ(m.create((root_ + L"\\open\\x\\y").c_str()), 0u);
        }
        // Unlocked again, the same path is made.
        EXPECT_EQ(m.create((locked + L"\\a\\b").c_str()), 0u);
        EXPECT_TRUE(IsFolder(locked + L"\\a\\b"));
    }
}

TEST_F(Scratch, TooLongPathIsRefusedNotCut) {
    for (const TreeMaker& m : kTreeMakers) {
        SCOPED_TRACE(m.name);
        Fresh();
        std::wstring path = root_;
        while (path.size() < size_t(kDirectoryTreeChars)) path += L"\\abcdefgh";
        EXPECT_EQ(m.create(path.c_str()), DWORD(ERROR_FILENAME_EXCED_RANGE));
        EXPECT_FALSE(IsFolder(root_ + L"\\abcdefgh"));
    }
}

TEST_F(Scratch, FileExistsSeesFilesFoldersAndPatterns) {
    ASSERT_TRUE(WriteFile(root_ + L"\\game.exe"));
    ASSERT_TRUE(CreateDirectoryW((root_ + L"\\Saves").c_str(), nullptr));
    struct Case {
        const wchar_t* tail;
        bool exists;
    } cases[] = {
        {L"\\game.exe", true}, {L"\\GAME.EXE", true}, {L"\\Saves", true},    {L"\\*.exe", true},
        {L"\\g?me.*", true},   {L"\\*.dll", false},   {L"\\nothing", false}, {L"\\Saves\\x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists((root_ + c.tail).c_str()), c.exists) << std::wstring(c.tail).c_str();
}

}  // namespace

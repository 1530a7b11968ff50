// The install folder and free-space checks, with every message box
// answered by the watcher as a user would. Runs under run-with-fixtures.sh:
// ORVANE_FIXTURES holds an immutable folder "locked", ORVANE_TEST_DRIVE a
// drive of exactly 64 MiB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MessageBoxWatcher.h"
#include "PlanTestSupport.h"
#include "install/InstallPlan.h"

namespace {

// An unset variable comes back as an empty string, which the callers assert against, so that a run
// without the fixtures stops before it checks anything.
std::wstring Env(const char* name) {
    const char* value = getenv(name);
    return value ? Widen(value) : std::wstring();
}

// The length must stay below kInstallPathChars so that wcscpy has room for the terminating NUL. A
// failed ASSERT_LT returns from this helper only: the test is marked failed, g_InstallPath keeps
// its old text and the caller goes on.
void SetInstallPath(const std::wstring& path) {
    ASSERT_LT(path.size(), size_t(kInstallPathChars));
    wcscpy(g_InstallPath, path.c_str());
}

class FolderChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        fixtures_ = Env("ORVANE_FIXTURES");
        ASSERT_FALSE(fixtures_.empty()) << "run through run-with-fixtures.sh";
        scratch_ = MakeScratchFolder(L"folder-checks");
    }
    void TearDown() override {
        RemoveTree(scratch_);
        // The tests switch this global; it goes back to true so that the next test does not
        // inherit false.
        g_EasyInstall = true;
    }
    std::wstring fixtures_, scratch_;
};

// One call of ValidateInstallFolder: the inputs come first, then what must hold once it has
// returned.
struct FolderCase {
    const char* what;
    // Sets g_EasyInstall and also picks the FolderTexts, so that the two agree in each row.
    bool easy;
    std::wstring path;
    // One button id for each question to be answered, in order. When this is empty, a box that
    // does appear must be a plain message with an OK button.
    std::vector<int> answers;
    bool result;
    // Differs from path where the call trims it: "C:\" must come back as "C:".
    std::wstring pathAfter;           // g_InstallPath afterwards
    std::vector<std::wstring> boxes;  // caption + "|" + text of each box
    // Asks whether the folder exists, not who made it: "C:" and locked were there before and
    // expect true.
    bool created;                     // pathAfter exists afterwards
};

TEST_F(FolderChecksTest, EveryRefusalShowsItsOneMessage) {
    const std::wstring locked = fixtures_ + L"\\locked";
    // Built to land exactly on the limit. With a scratch path of 40 characters, the backslash and
    // 189 letters give 40 + 1 + 189 = 230; tooDeep then has the 231 that must be refused. A
    // scratch path of more than 229 characters would make the unsigned subtraction wrap.
    std::wstring deep = scratch_ + L"\\" + std::wstring(230 - scratch_.size() - 1, L'd');
    ASSERT_EQ(deep.size(), 230u);
    std::wstring tooDeep = deep + L"e";
    const std::wstring missing = scratch_ + L"\\new game";
    const std::wstring chain = scratch_ + L"\\a\\b\\c";
    // Caption and fixed start of the question; the rows append their own path and the closing
    // "Create it?".
    const std::wstring question = L"Confirm folder|This folder does not exist:\n\n";

    const std::vector<FolderCase> cases = {
        {"two characters",
         false,
         L"C:",
         {},
         false,
         L"C:",
         {L"Setup error|\"C:\" is not a usable folder."},
         true},
        {"231 characters",
         false,
         tooDeep,
         {},
         false,
         tooDeep,
         {L"Setup error|\"" + tooDeep + L"\" is not a usable folder."},
         false},
        {"231 characters, easy install",
         true,
         tooDeep,
         {},
         false,
         tooDeep,
         {L"Setup error|The default folder " + tooDeep + L" cannot be used."},
         false},
        {"230 characters pass and are created", true, deep, {}, true, deep, {}, true},
        {"a trailing backslash is removed", false, scratch_ + L"\\", {}, true, scratch_, {}, true},
        {"the drive root passes as C:", false, L"C:\\", {}, true, L"C:", {}, true},
        {"an existing folder that cannot be written to passes",
         false,
         locked,
         {},
         true,
         locked,
         {},
         true},
        {"custom install, No creates nothing",
         false,
         missing,
         {IDNO},
         false,
         missing,
         {question + missing + L"\n\nCreate it?"},
         false},
        {"custom install, Yes creates the whole chain",
         false,
         chain + L"/",
         {IDYES},
         true,
         chain,
         {question + chain + L"\n\nCreate it?"},
         true},
        {"easy install creates without asking", true, missing, {}, true, missing, {}, true},
        {"access denied, custom install",
         false,
         locked + L"\\sub",
         {IDYES},
         false,
         locked + L"\\sub",
         {question + locked + L"\\sub\n\nCreate it?",
          L"Setup error|Access to the folder is denied."},
         false},
        {"access denied, easy install",
         true,
         locked + L"\\sub",
         {},
         false,
         locked + L"\\sub",
         {L"Setup error|Access to the default folder is denied."},
         false},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share these folders: the No row expects missing to be absent, the easy row creates
        // it. A folder left over from an earlier row would also suppress the question, as existing
        // folders are accepted without one.
        RemoveTree(missing);
        RemoveTree(scratch_ + L"\\a");
        RemoveTree(deep);
        const std::wstring before = CurrentDirectory();
        g_EasyInstall = c.easy;
        SetInstallPath(c.path);
        bool result;
        std::vector<SeenBox> seen;
        {
            MessageBoxWatcher watcher(GetCurrentProcessId());
            // Queued before the call, because a message box is modal: ValidateInstallFolder cannot
            // return until each of its boxes has been closed.
            for (int a : c.answers) watcher.Expect(a);
            result =
                ValidateInstallFolder(nullptr, c.easy ? FolderTexts::kEasy : FolderTexts::kCustom);
            // Copied out while the watcher still exists; it ends with this block, before the
            // expectations run.
            seen = watcher.Seen();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::wstring(g_InstallPath), c.pathAfter);
        EXPECT_EQ(CurrentDirectory(), before);
        // The loop and the seen[0] checks index by this count, so a mismatch has to end the test
        // here.
        ASSERT_EQ(seen.size(), c.boxes.size());
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].caption + L"|" + seen[i].text, c.boxes[i]) << "box " << i;
        if (!seen.empty() && c.answers.empty()) {
            EXPECT_TRUE(seen[0].HasButton(IDOK));
            EXPECT_FALSE(seen[0].HasButton(IDNO));
        }
        // Only the first box is the question. In the custom row with denied access a second box
        // follows, and its text is covered by the loop above.
        if (!c.answers.empty()) {
            EXPECT_TRUE(seen[0].HasButton(IDYES));
            EXPECT_TRUE(seen[0].HasButton(IDNO));
        }
        EXPECT_EQ(PathExists(c.pathAfter), c.created);
        // The write test leaves no trace in a folder that was accepted.
        if (c.result) {
            EXPECT_FALSE(PathExists(c.pathAfter + L"\\test.tmp"));
        }
    }
}

// The space needed must be strictly less than the space free: on 64 MiB a type of 64 MB is refused
// and one of 63 MB fits.
TEST_F(FolderChecksTest, FreeSpaceMustExceedTheSelectedType) {
    const std::wstring drive = Env("ORVANE_TEST_DRIVE");
    ASSERT_FALSE(drive.empty());
    DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceW((drive + L"\\").c_str(), &spc, &bps, &freeClusters, &clusters));
    // Sectors per cluster, bytes per sector and free clusters multiply to the free bytes, and the
    // shift turns 67108864 into 64. The first factor is widened so that the product is computed in
    // 64 bits. The shift rounds down, so a surplus below one MiB would go unnoticed here.
    ASSERT_EQ((uint64_t(spc) * bps * freeClusters) >> 20, 64u) << "the fixture drive";

    // An Archive states its size in the script, so the space needed can be set without any real
    // file. The only type is also the selected one.
    auto load = [](int sizeMB) {
        std::string script =
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/>"
            "</InstallTypes><Install><Files><Archive Size=\"" +
            std::to_string(sizeMB) + "\"/></Files></Install></OrvaneSetup>";
        return LoadInstallTypes(UseScript(script));
    };
    ASSERT_TRUE(load(64));
    EXPECT_FALSE(HasEnoughDiskSpace((drive + L"\\Game").c_str())) << "exactly enough is not enough";
    ASSERT_TRUE(load(63));
    EXPECT_TRUE(HasEnoughDiskSpace((drive + L"\\Game").c_str()));
    // Neither a share, the letter q:, a digit in place of a drive letter nor an empty path may
    // count as having room.
    for (const wchar_t* bad : {L"\\\\server\\share\\game", L"q:", L"1:\\game", L""})
        EXPECT_FALSE(HasEnoughDiskSpace(bad)) << bad;
}

// A smaller volume mounted inside the drive: its own free space counts, for
// the mount point itself and for a folder still to be made below it.
TEST_F(FolderChecksTest, FreeSpaceIsMeasuredOnTheVolumeOfTheFolder) {
    const std::wstring drive = Env("ORVANE_TEST_DRIVE");
    ASSERT_FALSE(drive.empty());
    const std::wstring small = drive + L"\\small";
    ASSERT_TRUE(PathExists(small)) << "the fixture's mounted volume";
    auto load = [](int sizeMB) {
        std::string script =
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/>"
            "</InstallTypes><Install><Files><Archive Size=\"" +
            std::to_string(sizeMB) + "\"/></Files></Install></OrvaneSetup>";
        return LoadInstallTypes(UseScript(script));
    };
    // 16 MB lies between the 64 MiB of the drive and the 8 MiB of the mounted volume, so the
    // answer shows which of the two was measured.
    ASSERT_TRUE(load(16));
    EXPECT_TRUE(HasEnoughDiskSpace((drive + L"\\Game").c_str())) << "the drive has 64 MiB";
    for (const std::wstring& path : {small, small + L"\\", small + L"\\Game\\Ember Isle"})
        EXPECT_FALSE(HasEnoughDiskSpace(path.c_str())) << path << ": the volume has 8 MiB";
    // 7 MB fits into 8 MiB, which proves that the refusals above came from the size and not from
    // the kind of path.
    ASSERT_TRUE(load(7));
    EXPECT_TRUE(HasEnoughDiskSpace((small + L"\\Game").c_str()));
}

// The drive has 64 MiB free, so 100 MB is refused in both kinds of install, and 10 MB is then
// accepted.
TEST_F(FolderChecksTest, MayInstallHereShowsItsMessageOrValidatesAndClearsTheOptions) {
    const std::wstring drive = Env("ORVANE_TEST_DRIVE");
    ASSERT_FALSE(drive.empty());
    auto load = [](int sizeMB) {
        std::string script =
            "<OrvaneSetup><InstallTypes><InstallType Name=\"A\" Description=\"a\"/>"
            "</InstallTypes><Install><Files><Archive Size=\"" +
            std::to_string(sizeMB) + "\"/></Files></Install></OrvaneSetup>";
        return LoadInstallTypes(UseScript(script));
    };
    const std::wstring target = drive + L"\\Game";
    for (bool easy : {true, false}) {
        ASSERT_TRUE(load(100));
        g_EasyInstall = easy;
        // Set before the refusals to show that these leave the options alone. They are still set
        // when the accepting call at the end has to clear them.
        g_OptReadme = g_OptStartGame = g_OptDesktopShortcut = true;
        SetInstallPath(target);
        // Both rounds use the same target. Without this the second round could take its first
        // refusal for a repeat and show no box.
        ForgetNotEnoughDiskSpace();
        MessageBoxWatcher watcher(GetCurrentProcessId());
        const FolderTexts texts = easy ? FolderTexts::kEasy : FolderTexts::kCustom;
        EXPECT_FALSE(MayInstallHere(nullptr, texts));
        // Next again on the same folder: refused, and said only once.
        EXPECT_FALSE(MayInstallHere(nullptr, texts));
        auto seen = watcher.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, L"Disk space");
        EXPECT_EQ(seen[0].text, easy ? L"Not enough free space on the default drive."
                                     : L"Not enough free space.");
        EXPECT_TRUE(g_OptReadme && g_OptStartGame && g_OptDesktopShortcut);
        // Space is checked before the folder is made, so a refusal leaves nothing on the drive.
        EXPECT_FALSE(PathExists(target));
    }
    ASSERT_TRUE(load(10));
    g_EasyInstall = true;
    SetInstallPath(target);
    MessageBoxWatcher watcher(GetCurrentProcessId());
    EXPECT_TRUE(MayInstallHere(nullptr, FolderTexts::kEasy));
    EXPECT_TRUE(watcher.Seen().empty());
    EXPECT_FALSE(g_OptReadme || g_OptStartGame || g_OptDesktopShortcut);
    EXPECT_TRUE(PathExists(target));
    RemoveDirectoryW(target.c_str());
}

// A test file that does not reach the disc in full refuses the folder,
// also when the shortfall only shows when the file is closed.
TEST_F(FolderChecksTest, FullDiscFailsTheWriteTest) {
    const std::wstring drive = Env("ORVANE_TEST_DRIVE");
    ASSERT_FALSE(drive.empty());
    const std::wstring filler = drive + L"\\filler.bin";
    HANDLE file = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string chunk(65536, 'f');
    DWORD written = 0;
    // A write near the end may succeed with fewer bytes than asked for, so the loop goes on while
    // anything at all was written.
    while (WriteFile(file, chunk.data(), DWORD(chunk.size()), &written, nullptr) && written) {
    }
    // The last bytes may still fit in a partial page: fill them too.
    while (WriteFile(file, chunk.data(), 1, &written, nullptr) && written == 1) {
    }
    // Closed but not deleted: the file has to keep the drive full during the check.
    CloseHandle(file);

    g_EasyInstall = true;
    const std::wstring target = drive + L"\\NewGame";
    SetInstallPath(target);
    std::vector<SeenBox> seen;
    bool result;
    {
        MessageBoxWatcher watcher(GetCurrentProcessId());
        result = ValidateInstallFolder(nullptr, FolderTexts::kEasy);
        seen = watcher.Seen();
    }
    // Deleted before the expectations, since ASSERT_EQ may leave the test and the filler would
    // take the space that other tests measure.
    DeleteFileW(filler.c_str());
    EXPECT_FALSE(result);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"The default folder " + target + L" cannot be used.");
    EXPECT_TRUE(PathExists(target)) << "folders made for the test stay";
    EXPECT_FALSE(PathExists(target + L"\\test.tmp"));
    RemoveDirectoryW(target.c_str());
}

}  // namespace

// The power lost while the setup writes its journal: the installation
// folder is served by held-folder.py (run-with-fixtures.sh --held-folder),
// which holds the setup's second journal write half-way, after some of its
// bytes reached the disc. The setup is killed there, as a power loss stops
// it, leaving the journal before and a cut temporary file. The next run must
// go by the journal before, put Ember Isle back exactly as it was, and say
// so.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "HostSide.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "MachineState.h"
#include "PatchChecks.h"
#include "UiDriver.h"
#include "res/ResourceIds.h"

namespace {

std::wstring Env(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    return v ? v : L"";
}

// The folder's control side: one hold, let go at the end.
class HeldFolder {
public:
    HeldFolder()
        : folder_(Env(L"ORVANE_HELD_FOLDER")), control_(Env(L"ORVANE_HELD_FOLDER_CONTROL")) {}
    ~HeldFolder() { Release(); }
    bool Available() const { return !folder_.empty() && !control_.empty(); }
    std::wstring Folder() const { return folder_; }
    // Holds the count-th file of that name opened for writing at offset.
    bool Hold(int count, unsigned offset, const std::string& name) {
        id_ = int(GetTickCount() % 100000);
        const std::string line = std::to_string(id_) + " " + std::to_string(count) + " " +
                                 std::to_string(offset) + " " + name + "\n";
        const std::wstring part = control_ + L"\\hold.part";
        return WriteFileBytes(part, line) &&
               MoveFileExW(part.c_str(), (control_ + L"\\hold").c_str(),
                           MOVEFILE_REPLACE_EXISTING);
    }
    bool WaitUntilHeld(DWORD timeoutMs) {
        const std::wstring reached = control_ + L"\\reached-" + std::to_wstring(id_);
        return ui::WaitUntil(
            [&] { return GetFileAttributesW(reached.c_str()) != INVALID_FILE_ATTRIBUTES; },
            timeoutMs);
    }
    void Release() {
        if (id_) WriteFileBytes(control_ + L"\\release-" + std::to_wstring(id_), "");
        DeleteFileW((control_ + L"\\hold").c_str());
        id_ = 0;
    }

private:
    std::wstring folder_, control_;
    int id_ = 0;
};

constexpr unsigned kCutAt = 300;  // bytes of the temporary file that reach the disc

TEST(PowerLoss, HalfAJournalWriteIsPutRightByTheNextRun) {
    HeldFolder held;
    if (!held.Available()) GTEST_SKIP() << "needs run-with-fixtures.sh --held-folder";
    const LanguageTexts& t = TextsForUserLanguage();
    const std::wstring folder = held.Folder() + L"\\Ember Isle";
    Machine machine;
    machine.installFolder = folder.c_str();
    std::string why;
    ASSERT_TRUE(PrepareMachine(machine, &why)) << why;
    const MachineSnapshot before = TakeMachineSnapshot(folder);

    // The first journal write names the packed files; the second comes once
    // they are all replaced.
    ASSERT_TRUE(held.Hold(2, kCutAt, "Setup journal.tmp"));
    {
        SetupRun run;
        ASSERT_TRUE(run.Start());
        ASSERT_NE(run.GoToCopyPage(), nullptr);
        ASSERT_TRUE(held.WaitUntilHeld(60000)) << "the second journal write never came";
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, run.Pid());
        ASSERT_NE(process, nullptr);
        EXPECT_TRUE(TerminateProcess(process, 9));
        EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
        CloseHandle(process);
        held.Release();
        EXPECT_TRUE(run.WaitForExit(20000, nullptr));
    }
    std::string cut, journal;
    ASSERT_TRUE(ReadFileBytes(folder + L"\\Setup journal.tmp", &cut));
    EXPECT_EQ(cut.size(), kCutAt) << "the write was not cut where it was held";
    ASSERT_TRUE(ReadFileBytes(folder + L"\\Setup journal.txt", &journal)) << "no journal before";
    EXPECT_NE(CompareSnapshots(before.folder, SnapshotFolder(folder)).size(), 0u)
        << "nothing was replaced before the cut";

    SetupRun run;
    ASSERT_TRUE(run.Start());
    SeenBox box;
    // The box over the background, as a person sees it before pressing OK.
    ASSERT_TRUE(run.AnswerBox(IDOK, &box, 60000, [&] { run.Shot("restored"); }))
        << Utf8(run.ShownBoxText());
    std::wstring expected = t.restored;
    expected.replace(expected.find(L"%s"), 2, folder);
    EXPECT_EQ(box.text, expected);
    // Then the wizard, with the game as it was before the first run.
    ASSERT_NE(run.WaitForHost(), nullptr);
    ASSERT_NE(run.WaitForPage(IDC_LICENSE_ACCEPT), nullptr);
    ExpectMachineUnchanged(before);
}

}  // namespace

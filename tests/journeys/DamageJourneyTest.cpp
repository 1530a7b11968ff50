// Damage is never success: a damaged payload entry (a flipped byte, a size
// field of 0 or too large), a volume missing
// from the disc, a target another program holds and a disc that fills up
// part-way each end with the error box and exit code 0, never with the
// completion message; and each first puts the machine back as it was.
#include <gtest/gtest.h>

#include <cwchar>

#include "HeldDisc.h"
#include "HostSide.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "MachineState.h"
#include "PatchChecks.h"
#include "PayloadDamage.h"
#include "UiDriver.h"
#include "res/ResourceIds.h"

namespace {

// What the error box says after a failure that was rolled back.
std::wstring RolledBack(const std::wstring& failure) {
    return failure + L"\n\n" + TextsForUserLanguage().rolledBack;
}

// The copy started; the one box must be the error box with this text.
void ExpectErrorEnd(SetupRun& run, const std::function<void(const std::wstring&)>& checkText,
                    size_t boxesBefore = 0) {
    SeenBox box;
    ASSERT_TRUE(run.AnswerBox(IDOK, &box, 60000));
    EXPECT_EQ(box.caption, L"Error!");
    checkText(box.text);
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(run.Boxes().size(), boxesBefore + 1) << DescribeBoxes(run.Boxes());
}

// Each kind of damage, in a file in the middle of the payload and in the
// game's program (the first): the data error, and the machine as it was.
TEST(Damage, DamagedPayloadEntriesEndWithTheErrorBoxRolledBack) {
    const LanguageTexts& t = TextsForUserLanguage();
    struct Case {
        const char* what;
        PayloadDamage damage;
    };
    const Case kinds[] = {
        {"a flipped byte", PayloadDamage::kFlippedByte},
        {"a size field of 0", PayloadDamage::kSizeZero},
        {"a size field too large", PayloadDamage::kSizeTooLarge},
    };
    for (const Case& kind : kinds) {
        for (const char* entry : {"levels.pak", "EmberIsle.exe"}) {
            SCOPED_TRACE(std::string(kind.what) + " in " + entry);
            std::string why;
            ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
            const std::wstring damaged = L"C:\\journey-damaged-setup.exe";
            ASSERT_TRUE(WriteDamagedCopy(sample::SetupExe(), damaged, entry, &why, kind.damage))
                << why;
            MachineSnapshot before = TakeMachineSnapshot();
            SetupRun run;
            ASSERT_TRUE(run.Start(L"", damaged));
            HWND info = run.GoToInfoPage();
            ASSERT_NE(info, nullptr);
            ASSERT_TRUE(run.PressHostButton(IDC_HOST_NEXT));
            // A slowed-down setup can miss a click, as a person sometimes
            // sees; they press again while the information page stays.
            if (!ui::WaitUntil([&] { return !IsWindow(info) || run.OpenBoxCount() > 0; }, 10000))
                ASSERT_TRUE(run.PressHostButton(IDC_HOST_NEXT));
            ExpectErrorEnd(run, [&](const std::wstring& text) {
                EXPECT_EQ(text, RolledBack(t.crcError));
            });
            DeleteFileW(damaged.c_str());
            // The files before the damaged one were replaced, and are back.
            ExpectMachineUnchanged(before);
        }
    }
}

TEST(Discs, AMissingLaterVolumeEndsWithTheMissingFileMessage) {
    const LanguageTexts& t = TextsForUserLanguage();
    const std::wstring format = RolledBack(t.fileError);
    const size_t at = format.find(L"%s");
    ASSERT_NE(at, std::wstring::npos);
    for (const wchar_t* volume : {L"EmberIsle_Music.part2.rar", L"EmberIsle_Music.part3.rar"}) {
        SCOPED_TRACE(Utf8(volume));
        Machine machine;
        machine.missingVolume = volume;
        std::string why;
        ASSERT_TRUE(PrepareMachine(machine, &why)) << why;
        MachineSnapshot before = TakeMachineSnapshot();
        SetupRun run;
        ASSERT_TRUE(run.Start());
        ASSERT_NE(run.GoToCopyPage(), nullptr);
        ExpectErrorEnd(run, [&](const std::wstring& text) {
            // The message names the volume, however the path before it reads.
            ASSERT_GE(text.size(), format.size() - 2);
            EXPECT_EQ(text.substr(0, at), format.substr(0, at)) << Utf8(text);
            EXPECT_EQ(text.substr(text.size() - (format.size() - at - 2)), format.substr(at + 2))
                << Utf8(text);
            std::wstring named = text.substr(at, text.size() - (format.size() - 2));
            EXPECT_GE(named.size(), wcslen(volume));
            EXPECT_EQ(named.substr(named.size() - wcslen(volume)), volume) << Utf8(named);
        });
        // The extracted volumes' files are gone with the rest.
        ExpectMachineUnchanged(before);
    }
}

// Another program holds a file that the copy is still to replace (the
// renderer settings come after the disc's files): the copy stops there,
// names it, and puts back what it had already replaced.
TEST(Discs, ATargetHeldByAnotherProgramEndsWithTheWriteErrorRolledBack) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    MachineSnapshot before = TakeMachineSnapshot();
    const std::wstring held = std::wstring(sample::kInstallFolder) + L"\\Data\\render.cfg";
    SetupRun run;
    HeldDisc disc;
    // The packed files are in place when the first volume is read.
    ASSERT_NE(run.StartHeldCopy(disc, L"Data\\Music\\EmberIsle_Music.part1.rar", 0), nullptr);
    HANDLE file = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    disc.Release();
    const std::wstring format = RolledBack(t.fileWriteError);
    const size_t at = format.find(L"%s");
    ASSERT_NE(at, std::wstring::npos);
    ExpectErrorEnd(run, [&](const std::wstring& text) {
        ASSERT_GE(text.size(), format.size() - 2);
        EXPECT_EQ(text.substr(0, at), format.substr(0, at)) << Utf8(text);
        EXPECT_EQ(text.substr(text.size() - (format.size() - at - 2)), format.substr(at + 2))
            << Utf8(text);
        std::wstring named = text.substr(at, text.size() - (format.size() - 2));
        EXPECT_EQ(_wcsicmp(named.c_str(), held.c_str()), 0) << Utf8(named);
    });
    CloseHandle(file);
    ExpectMachineUnchanged(before);
}

// The small drive is a tmpfs of a fixed size, given a drive letter by the
// fixture wrapper. The disk-space check passes; the copy is held at the
// soundtrack's first volume while the person considers quitting, the drive
// fills meanwhile, and the copy goes on into the full disc.
TEST(Discs, ADiscFullPartWayEndsWithTheErrorBox) {
    const wchar_t* drive = _wgetenv(L"ORVANE_TEST_DRIVE");
    if (!drive) GTEST_SKIP() << "needs the fixed-size drive of run-with-fixtures.sh";
    const LanguageTexts& t = TextsForUserLanguage();
    const std::wstring folder = std::wstring(drive) + L"\\Ember Isle";
    Machine machine;
    machine.installFolder = folder.c_str();
    std::string why;
    ASSERT_TRUE(PrepareMachine(machine, &why)) << why;
    MachineSnapshot before = TakeMachineSnapshot(folder);
    SetupRun run;
    HeldDisc disc;
    HWND bar = run.StartHeldCopy(disc, L"Data\\Music\\EmberIsle_Music.part1.rar", 0);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(run.PressCloseForQuestion(t.quit)) << Utf8(run.ShownBoxText());
    SeenBox quit;
    ASSERT_TRUE(run.AnswerBox(IDNO, &quit, 30000, [&] {
        // Enough of the copy is left to run into the full disc.
        EXPECT_LT(ui::ProgressPosition(bar), 4500);
        // Leave less than one chunk of the copy free.
        const std::wstring filler = std::wstring(drive) + L"\\filler.bin";
        HANDLE f =
            CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        static char zeros[64 * 1024];
        ULARGE_INTEGER free;
        while (GetDiskFreeSpaceExW((std::wstring(drive) + L"\\").c_str(), &free, nullptr,
                                   nullptr) &&
               free.QuadPart > 256 * 1024) {
            DWORD wrote = 0;
            if (!WriteFile(f, zeros, sizeof(zeros), &wrote, nullptr) || wrote == 0) break;
        }
        CloseHandle(f);
        disc.Release();
    }));
    // The disc is said to be full, and the new files are gone too: the
    // truncated one, and the folders the copy made.
    ExpectErrorEnd(
        run, [&](const std::wstring& text) { EXPECT_EQ(text, RolledBack(t.discFull)); }, 1);
    DeleteFileW((std::wstring(drive) + L"\\filler.bin").c_str());
    ExpectMachineUnchanged(before);
}

}  // namespace

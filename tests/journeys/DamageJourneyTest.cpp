// Damage is never success: a damaged payload (an entry's flipped byte or
// size field, an archive's header, directory or check record, a missing
// program text) is refused at start or ends with the error box; a volume missing
// from the disc, a target another program holds and a disc that fills up
// part-way each end with the error box and exit code 0, never with the
// completion message; and each first puts the machine back as it was.
#include <gtest/gtest.h>

#include <cwchar>

#include "HeldDisc.h"
#include "HostSide.h"
#include "ImmutableFolder.h"
#include "Journey.h"
#include "JourneyTexts.h"
#include "MachineState.h"
#include "PatchChecks.h"
#include "PayloadDamage.h"
#include "UiDriver.h"
#include "Verify.h"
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

// What the packer's own reader says of the archive in a program.
std::string PackerVerdict(const std::wstring& exe, const wchar_t* archive) {
    std::string bytes, why;
    if (!ReadArchiveResource(exe, archive, &bytes, &why)) return "unread: " + why;
    return VerdictWord(VerifyArchive(bytes.data(), bytes.size()).verdict);
}

// The setup refused: the one box, the refusal of a damaged setup, checked
// while it shows, then exit -1.
void ExpectRefusal(SetupRun& run, const std::function<void(const std::wstring&)>& checkText,
                   const std::function<void()>& whileShown) {
    SeenBox box;
    ASSERT_TRUE(run.AnswerBox(IDOK, &box, 60000, whileShown));
    EXPECT_EQ(box.caption, L"Error!");
    checkText(box.text);
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, DWORD(-1));
    EXPECT_EQ(run.Boxes().size(), 1u) << DescribeBoxes(run.Boxes());
}

// Refused to start: the box came before anything else was shown.
void ExpectRefusedAtStart(SetupRun& run, const std::function<void(const std::wstring&)>& checkText) {
    ExpectRefusal(run, checkText,
                  [&] { EXPECT_EQ(run.MainWindow(), nullptr) << "a window came first"; });
}

// Refused the copy: the person pressed Next into it, and the box came
// before anything was changed (the journal is checked here, the rest after).
void ExpectRefusedBeforeTheCopy(SetupRun& run,
                                const std::function<void(const std::wstring&)>& checkText) {
    ExpectRefusal(run, checkText, [] {
        EXPECT_EQ(GetFileAttributesW(
                      (std::wstring(sample::kInstallFolder) + L"\\Setup journal.txt").c_str()),
                  INVALID_FILE_ATTRIBUTES)
            << "a journal before the verdict";
    });
}

// Next on the information page, once more if a slowed-down setup missed
// the click, as a person sometimes sees; they press again while the
// information page stays.
void PressNextIntoTheCopy(SetupRun& run) {
    HWND info = run.GoToInfoPage();
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(run.PressHostButton(IDC_HOST_NEXT));
    if (!ui::WaitUntil([&] { return !IsWindow(info) || run.OpenBoxCount() > 0; }, 10000)) {
        ASSERT_TRUE(run.PressHostButton(IDC_HOST_NEXT));
    }
}

// Each kind of damage, each through the packer's reader (its verdict) and
// through the setup (its box), with the machine as it was afterwards.
// Damage that leaves an archive whose structure does not check out is
// refused at start; damage in the payload's data that the check record
// sees is refused when the person starts the copy, before anything is
// changed (the payload's data is checked while the first pages show);
// damage in an entry's data with a record that agrees (as with an older
// packer's archive, which records nothing) is found when the entry is
// read, mid-copy, and rolled back.
TEST(Damage, EachKindOfPayloadDamageIsNamedByThePackerAndNeverSuccess) {
    const LanguageTexts& t = TextsForUserLanguage();
    const std::wstring damagedExe = L"This setup program is damaged and cannot be used: its ";
    struct Case {
        const char* what;
        PayloadDamage damage;
        const wchar_t* archive;
        const char* entry;
        bool recordAgrees;
        const char* verdict;     // the packer's reader
        const wchar_t* refusal;  // in the refusal's box; null: the data error mid-copy
        bool atStart = true;     // refused before any window, else at Next into the copy
    };
    const wchar_t* const kMidCopy = nullptr;
    const Case cases[] = {
        {"a flipped byte in a middle file", PayloadDamage::kFlippedByte, L"FILESYS", "levels.pak",
         true, "bad-stream", kMidCopy},
        {"a flipped byte in the program", PayloadDamage::kFlippedByte, L"FILESYS", "EmberIsle.exe",
         true, "bad-stream", kMidCopy},
        {"a size field of 0", PayloadDamage::kSizeZero, L"FILESYS", "levels.pak", true,
         "bad-stream", kMidCopy},
        {"a size field of 0 in the program", PayloadDamage::kSizeZero, L"FILESYS", "EmberIsle.exe",
         true, "bad-stream", kMidCopy},
        {"a size field too large", PayloadDamage::kSizeTooLarge, L"FILESYS", "levels.pak", true,
         "bad-stream", kMidCopy},
        {"a size field too large in the program", PayloadDamage::kSizeTooLarge, L"FILESYS",
         "EmberIsle.exe", true, "bad-stream", kMidCopy},
        {"a flipped byte the record sees", PayloadDamage::kFlippedByte, L"FILESYS", "levels.pak",
         false, "bad-entry-crc",
         L"FILESYS archive does not check out: an entry's data does not match its check record "
         L"(entry \"levels.pak\").",
         false},
        {"a flipped byte the record sees in the program", PayloadDamage::kFlippedByte, L"FILESYS",
         "EmberIsle.exe", false, "bad-entry-crc",
         L"FILESYS archive does not check out: an entry's data does not match its check record "
         L"(entry \"EmberIsle.exe\").",
         false},
        {"a size field of 0 the record sees", PayloadDamage::kSizeZero, L"FILESYS",
         "EmberIsle.exe", false, "bad-directory-crc",
         L"FILESYS archive does not check out: its directory does not match its check record."},
        {"a damaged FILESYS header", PayloadDamage::kHeader, L"FILESYS", "", false, "bad-header",
         L"FILESYS archive does not check out: its header is damaged."},
        {"a damaged LOCAL header", PayloadDamage::kHeader, L"LOCAL", "", false, "bad-header",
         L"LOCAL archive does not check out: its header is damaged."},
        {"a damaged FILESYS directory", PayloadDamage::kDirectory, L"FILESYS", "", false,
         "bad-directory", L"FILESYS archive does not check out: its directory is damaged."},
        {"a damaged SCRIPT directory", PayloadDamage::kDirectory, L"SCRIPT", "", false,
         "bad-directory", L"SCRIPT archive does not check out: its directory is damaged."},
        {"a bad check record", PayloadDamage::kCheckRecord, L"FILESYS", "", false, "bad-record",
         L"FILESYS archive does not check out: its check record is damaged."},
    };
    const std::wstring damaged = L"C:\\journey-damaged-setup.exe";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
        DamageOptions options;
        options.archive = c.archive;
        options.recordAgrees = c.recordAgrees;
        ASSERT_TRUE(WriteDamagedCopy(sample::SetupExe(), damaged, c.entry, &why, c.damage, options))
            << why;
        EXPECT_EQ(PackerVerdict(damaged, c.archive), c.verdict);
        MachineSnapshot before = TakeMachineSnapshot();
        SetupRun run;
        ASSERT_TRUE(run.Start(L"", damaged));
        const auto isRefusal = [&](const std::wstring& text) {
            EXPECT_EQ(text.find(damagedExe + c.refusal), 0u) << Utf8(text);
        };
        if (c.refusal && c.atStart) {
            ExpectRefusedAtStart(run, isRefusal);
        } else if (c.refusal) {
            PressNextIntoTheCopy(run);
            ExpectRefusedBeforeTheCopy(run, isRefusal);
        } else {
            PressNextIntoTheCopy(run);
            ExpectErrorEnd(run, [&](const std::wstring& text) {
                EXPECT_EQ(text, RolledBack(t.crcError));
            });
        }
        DeleteFileW(damaged.c_str());
        // Refused: nothing was touched (no folder, file, journal or key).
        // Mid-copy: the files before the damaged one were replaced, and are
        // back.
        ExpectMachineUnchanged(before);
    }
    // The sample itself, as the packer wrote it, reads back whole.
    EXPECT_EQ(PackerVerdict(sample::SetupExe(), L"FILESYS"), "sound");
}

// A program text missing from the string tables, or one whose table does
// not read back, refuses the start and names the key; the LOCAL archive
// itself checks out.
TEST(Damage, AMissingProgramTextIsRefusedAtStartNamingTheKey) {
    struct Case {
        const char* what;
        PayloadDamage damage;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"a missing table", PayloadDamage::kRenamed, L"the text \"localID_AGREE\" is missing"},
        {"a table that does not read back", PayloadDamage::kFlippedByte,
         L"the text \"localID_AGREE\" cannot be read"},
    };
    const std::wstring damaged = L"C:\\journey-damaged-setup.exe";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
        DamageOptions options;
        options.archive = L"LOCAL";
        ASSERT_TRUE(WriteDamagedCopy(sample::SetupExe(), damaged, "AGREE.sch", &why, c.damage,
                                     options))
            << why;
        MachineSnapshot before = TakeMachineSnapshot();
        SetupRun run;
        ASSERT_TRUE(run.Start(L"", damaged));
        ExpectRefusedAtStart(run, [&](const std::wstring& text) {
            EXPECT_NE(text.find(c.text), std::wstring::npos) << Utf8(text);
        });
        DeleteFileW(damaged.c_str());
        ExpectMachineUnchanged(before);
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

namespace {

// The patched program is in place: the files stayed after the commit.
void ExpectProgramPatched() {
    EXPECT_EQ(HashFile(std::wstring(sample::kInstallFolder) + L"\\EmberIsle.exe"),
              HashFile(sample::GameNew()));
}

// The copy went through and the commit was made; the one box must be the
// step's failure, in the user's language, and the exit code 0.
void ExpectStepFailure(SetupRun& run, const std::wstring& text) {
    SeenBox box;
    ASSERT_TRUE(run.AnswerBox(IDOK, &box, 120000));
    EXPECT_EQ(box.caption, L"Error!");
    EXPECT_EQ(box.text, text);
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(20000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(run.Boxes().size(), 1u) << DescribeBoxes(run.Boxes());
}

}  // namespace

// The links' folder takes no new entry (it is immutable): the first link,
// which replaces one already there, is written, the second cannot be. The
// links step is taken back whole (the old link has its old bytes again, no
// new file stays), the files stay patched, and nothing is registered.
TEST(AfterCommit, AFailedLinksStepIsTakenBackAndTheFilesStay) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    const std::wstring company = ProgramsFolder() + L"\\Kestrel Forge";
    const std::wstring links = company + L"\\Ember Isle";
    ASSERT_TRUE(MakeFolderTree(links));
    ASSERT_TRUE(WriteFileBytes(links + L"\\Ember Isle.lnk", "a link of an older version"));
    MachineSnapshot before = TakeMachineSnapshot();
    const FolderSnapshot linksBefore = SnapshotFolder(company);
    {
        ImmutableFolder held(links);
        ASSERT_TRUE(held.Locked()) << held.Problem();
        SetupRun run;
        ASSERT_TRUE(run.Start());
        ASSERT_NE(run.GoToCopyPage(), nullptr);
        ExpectStepFailure(run, t.shortcutsFailed);
    }
    for (const std::wstring& d : CompareSnapshots(linksBefore, SnapshotFolder(company)))
        ADD_FAILURE() << "links: " << Utf8(d);
    ExpectProgramPatched();
    EXPECT_TRUE(before.product == TakeMachineSnapshot().product) << "the registration ran";
    RemoveFolderTree(company);
}

// The file type's class key exists as a volatile key, under which no lasting
// key can be made: the registration writes the product's version, the
// uninstall entry and the extension, then fails at the class's icon. All of
// it is taken back (the version is 1.0 again), the links and files stay.
TEST(AfterCommit, AFailedRegistrationIsTakenBackAndTheFilesAndLinksStay) {
    const LanguageTexts& t = TextsForUserLanguage();
    std::string why;
    ASSERT_TRUE(PrepareMachine(Machine(), &why)) << why;
    HKEY volatileKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"EmberIsle.SaveGame", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(volatileKey);
    MachineSnapshot before = TakeMachineSnapshot();
    {
        SetupRun run;
        ASSERT_TRUE(run.Start());
        ASSERT_NE(run.GoToCopyPage(), nullptr);
        ExpectStepFailure(run, t.registrationFailed);
    }
    MachineSnapshot after = TakeMachineSnapshot();
    EXPECT_TRUE(before.product == after.product) << "the product key changed";
    EXPECT_TRUE(before.uninstall == after.uninstall) << "the uninstall entry stayed";
    EXPECT_TRUE(before.saveGameType == after.saveGameType) << "the file type's values stayed";
    EXPECT_TRUE(before.extension == after.extension) << "the extension stayed";
    DWORD version = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, sample::kProductKey, L"Version", &version));
    EXPECT_EQ(version, 0x100u);
    ExpectProgramPatched();
    EXPECT_EQ(GetFileAttributesW(
                  (ProgramsFolder() + L"\\Kestrel Forge\\Ember Isle\\Ember Isle.lnk").c_str()) !=
                  INVALID_FILE_ATTRIBUTES,
              true)
        << "the links step, which succeeded, was taken back";
    DeleteRegTree(HKEY_CLASSES_ROOT, L"EmberIsle.SaveGame");
}

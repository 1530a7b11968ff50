#include "PatchChecks.h"

#include <gtest/gtest.h>

#include <set>

#include "HostSide.h"
#include "Journey.h"

namespace {

std::wstring InFolder(const std::wstring& rel) {
    return std::wstring(sample::kInstallFolder) + L"\\" + rel;
}

// Major version 6 is Vista and 5 is XP. The structure's size must be set before the call, or it
// fails and the zeroed version reads as an older Windows. Newer systems may report a lower version
// to a program without a matching manifest, but still at least 6.
bool IsVistaOrLater() {
    OSVERSIONINFOW v = {};
    v.dwOSVersionInfoSize = sizeof(v);
    GetVersionExW(&v);
    return v.dwMajorVersion >= 6;
}

// ReadRegString also accepts REG_EXPAND_SZ, so the type is checked separately and only REG_SZ
// passes. An empty name stands for the key's default value.
void ExpectString(HKEY root, const std::wstring& path, const std::wstring& name,
                  const std::wstring& expected) {
    std::wstring value;
    DWORD type = 0;
    EXPECT_TRUE(ReadRegString(root, path, name, &value, &type)) << Utf8(path) << " " << Utf8(name);
    EXPECT_EQ(type, DWORD(REG_SZ)) << Utf8(path) << " " << Utf8(name);
    EXPECT_EQ(value, expected) << Utf8(path) << " " << Utf8(name);
}

// Empty args or desc mean "not checked", not "must be empty", and the working directory is
// compared only on request. The ASSERT leaves just this helper, so the caller goes on with its
// next link.
void ExpectLink(const std::wstring& link, const std::wstring& path, const std::wstring& args,
                const std::wstring& desc, bool workdir) {
    SCOPED_TRACE(Utf8(link));
    std::map<std::string, std::string> f = ReadLinkWithLnkinfo(link);
    ASSERT_FALSE(f.empty()) << "lnkinfo cannot read the link";
    // Indexing the map yields an empty string for a field the tool did not print, so a missing
    // field appears as an ordinary mismatch.
    EXPECT_EQ(f["Local path"], Utf8(path));
    if (!args.empty()) {
        EXPECT_EQ(f["Command line arguments"], Utf8(args));
    }
    if (!desc.empty()) {
        EXPECT_EQ(f["Description"], Utf8(desc));
    }
    if (workdir) {
        EXPECT_EQ(f["Working directory"], Utf8(sample::kInstallFolder));
    }
}

}  // namespace

// Returns file name -> hash, the same shape as a folder snapshot without the folder in front. A
// list that cannot be read gives an empty map, which the caller notices by its count.
std::map<std::wstring, std::string> MusicAsRarExtractsIt() {
    std::map<std::wstring, std::string> out;
    std::string list;
    if (!ReadFileBytes(sample::MusicHashes(), &list)) return out;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find('\n', pos);
        // Lets the last line count even when no newline follows it.
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(pos, end - pos);
        pos = end + 1;
        // The line is split at its first double space, so single spaces in a name survive: "ab12
        // Track 1.ogg" gives the hash "ab12" and the name "Track 1.ogg". Lines without a double
        // space are skipped.
        size_t space = line.find("  ");
        if (space == std::string::npos) continue;
        out[Wide(line.substr(space + 2))] = line.substr(0, space);
    }
    return out;
}

// The texts pointer in the expectation must be set. Hashes are taken from the source files at the
// time of the check; a source that cannot be read gives an empty hash, which no snapshot entry
// has, so it is reported instead of passing unnoticed.
void ExpectPatchInstalled(const PatchExpectation& e) {
    const LanguageTexts& t = *e.texts;
    const std::wstring fs = sample::FilesysDir() + L"\\";
    const std::wstring disc = std::wstring(sample::kDiscFolder) + L"\\";

    // Every file by content: what the payload and the disc hold, and what the
    // 1.0 installation had besides.
    std::map<std::wstring, std::string> expected = {
        {L"EmberIsle.exe", HashFile(fs + L"EmberIsle.exe")},
        {L"Data\\levels.pak", HashFile(fs + L"levels.pak")},
        {L"Data\\patch_1_2.pak", HashFile(fs + L"patch_1_2.pak")},
        {L"Data\\textures_hd.pak", HashFile(fs + L"textures_hd.pak")},
        {L"Data\\render.cfg",
         HashFile(fs + (IsVistaOrLater() ? L"render_vista.cfg" : L"render_xp.cfg"))},
        {L"Readme.txt", HashFile(fs + L"Readme.txt")},
        {L"Liesmich.txt", HashFile(fs + L"Liesmich.txt")},
        {L"Readme_ja.txt", HashFile(fs + L"Readme_ja.txt")},
        {L"Movies\\intro.ogv", HashFile(disc + L"Data\\Movies\\intro.ogv")},
        {L"Data", "<folder>"},
        {L"Movies", "<folder>"},
        // The extraction gives the folders it makes lower-case names.
        {L"music", "<folder>"},
    };
    std::map<std::wstring, std::string> music = MusicAsRarExtractsIt();
    // Without this count, an unreadable or shortened list would reduce what is expected of the
    // music folder.
    EXPECT_EQ(music.size(), 3u) << "the soundtrack's hash list";
    for (const auto& m : music) expected[L"music\\" + m.first] = m.second;
    // Files of a special edition are expected only when the test asks for them. In other runs
    // their presence is a failure too, as an unexpected file.
    if (e.japaneseEdition) expected[L"Data\\fonts_ja.pak"] = HashFile(fs + L"fonts_ja.pak");
    if (e.mediaCenter) {
        expected[L"MediaCenter"] = "<folder>";
        expected[L"MediaCenter\\EmberIsle.png"] = HashFile(fs + L"EmberIsle_mce.png");
    }
    FolderSnapshot got = SnapshotFolder(sample::kInstallFolder);
    if (e.mediaCenter) {
        // The application description is written, not copied: its content is
        // checked below.
        EXPECT_TRUE(got.count(L"MediaCenter\\EmberIsle.mcl"));
        got.erase(L"MediaCenter\\EmberIsle.mcl");
    }
    // The expectation takes the place of the earlier snapshot, so "-" marks a missing file, "+"
    // one that should not be there and "~" one with the wrong content.
    for (const std::wstring& d : CompareSnapshots(expected, got)) ADD_FAILURE() << Utf8(d);

    // The registry: the version from the new program, the uninstall entry
    // with its quoted path, the saved-game type with its handlers.
    DWORD version = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, sample::kProductKey, L"Version", &version));
    // The major number is in the high byte and the minor in the low one: 0x102 is 1.2, as 0x100 is
    // 1.0.
    EXPECT_EQ(version, 0x102u);
    ExpectString(HKEY_LOCAL_MACHINE, sample::kUninstallKey, L"UninstallString",
                 L"\"" + InFolder(L"Uninstall.exe") + L"\"");
    ExpectString(HKEY_LOCAL_MACHINE, sample::kUninstallKey, L"DisplayName", L"Ember Isle 1.2");
    ExpectString(HKEY_CLASSES_ROOT, L".emsave", L"", L"EmberIsle.SaveGame");
    ExpectString(HKEY_CLASSES_ROOT, L".emsave\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}",
                 L"", L"{4E5BFBF8-F59A-4e87-9805-1F9B42CC254A}");
    // The description depends on the language, unlike the display name above, which is the same
    // fixed text for all of them.
    ExpectString(HKEY_CLASSES_ROOT, L"EmberIsle.SaveGame", L"", t.saveGame);
    // A negative number after the comma names an icon by its resource id, here 101, and not by its
    // position in the program.
    ExpectString(HKEY_CLASSES_ROOT, L"EmberIsle.SaveGame\\DefaultIcon", L"",
                 InFolder(L"EmberIsle.exe") + L",-101");
    // The quotes around %1 keep the path of a saved game with spaces in it together as one
    // argument.
    ExpectString(HKEY_CLASSES_ROOT, L"EmberIsle.SaveGame\\Shell\\Open\\Command", L"",
                 L"\"" + InFolder(L"EmberIsle.exe") + L"\" -load \"%1\"");
    ExpectString(HKEY_CLASSES_ROOT, L"EmberIsle.SaveGame", L"PreviewTitle",
                 L"prop:System.Game.RichSaveName;System.Game.RichApplicationName");
    ExpectString(
        HKEY_LOCAL_MACHINE,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.emsave",
        L"", L"{ECDD6472-2B9B-4B4B-AE36-F316DF3C8D60}");

    // The Start menu: links read by lnkinfo, internet shortcuts as text.
    const std::wstring menu = ProgramsFolder() + L"\\Kestrel Forge\\Ember Isle\\";
    ExpectLink(menu + L"Ember Isle.lnk", InFolder(L"EmberIsle.exe"), L"", t.play, true);
    ExpectLink(menu + t.safeMode + L".lnk", InFolder(L"EmberIsle.exe"), L"-safe", t.safeMode, true);
    // The target follows the language: Liesmich.txt for German, Readme_ja.txt for Japanese.
    // Arguments, description and working directory are left unchecked here.
    ExpectLink(menu + t.readMe + L".lnk", InFolder(t.readmeFile), L"", L"", false);
    // The 1.0 installation has no uninstaller, so no link to it.
    std::set<std::wstring> links;
    WIN32_FIND_DATAW fd;
    // If the menu folder is missing the set stays empty, and the comparison below fails instead of
    // being skipped.
    HANDLE find = FindFirstFileW((menu + L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) links.insert(fd.cFileName);
        while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    std::set<std::wstring> expectedLinks = {
        L"Ember Isle.lnk", std::wstring(t.safeMode) + L".lnk", std::wstring(t.readMe) + L".lnk",
        std::wstring(t.website) + L".url", std::wstring(t.support) + L".url"};
    if (e.mediaCenter) expectedLinks.insert(L"Ember Isle (Media Center).lnk");
    // Comparing whole sets finds surplus links as well as missing ones, for instance links left
    // under another language's names.
    EXPECT_EQ(links, expectedLinks);

    std::string url;
    EXPECT_TRUE(ReadFileBytes(menu + t.website + L".url", &url));
    // The address is searched for inside the file because a shortcut has other lines around it.
    // The number comes from the texts in use, so a Japanese setup must have written lang=17.
    EXPECT_NE(
        url.find("URL=http://www.kestrelforge.example/emberisle/?lang=" + std::to_string(t.id)),
        std::string::npos)
        << url;
    EXPECT_TRUE(ReadFileBytes(menu + t.support + L".url", &url));
    EXPECT_NE(url.find("URL=http://support.kestrelforge.example/emberisle/"), std::string::npos)
        << url;

    if (e.mediaCenter) {
        ExpectLink(menu + L"Ember Isle (Media Center).lnk", InFolder(L"EmberIsle.exe"), L"-mce",
                   L"", true);
        std::string mcl;
        EXPECT_TRUE(ReadFileBytes(InFolder(L"MediaCenter\\EmberIsle.mcl"), &mcl));
        // This identifier is the only part of the written description that is compared; the rest
        // may vary.
        EXPECT_NE(mcl.find("{6F1C2A7E-9D43-4B8A-A5E2-3C0D91B7E4F5}"), std::string::npos) << mcl;
    }
}

MachineSnapshot TakeMachineSnapshot(const std::wstring& installFolder) {
    MachineSnapshot s;
    s.root = installFolder;
    s.folder = SnapshotFolder(installFolder);
    s.product = SnapshotRegistry(HKEY_LOCAL_MACHINE, sample::kProductKey);
    s.uninstall = SnapshotRegistry(HKEY_LOCAL_MACHINE, sample::kUninstallKey);
    s.saveGameType = SnapshotRegistry(HKEY_CLASSES_ROOT, L"EmberIsle.SaveGame");
    s.extension = SnapshotRegistry(HKEY_CLASSES_ROOT, L".emsave");
    s.mediaCenterFolder = SnapshotRegistry(HKEY_LOCAL_MACHINE, sample::kMediaCenterKey);
    return s;
}

void ExpectMachineUnchanged(const MachineSnapshot& before) {
    MachineSnapshot after = TakeMachineSnapshot(before.root);
    for (const std::wstring& d : CompareSnapshots(before.folder, after.folder))
        ADD_FAILURE() << "install folder: " << Utf8(d);
    EXPECT_TRUE(before.product == after.product) << "the product key changed";
    EXPECT_TRUE(before.uninstall == after.uninstall) << "the uninstall entry changed";
    EXPECT_TRUE(before.saveGameType == after.saveGameType) << "the file type changed";
    EXPECT_TRUE(before.extension == after.extension) << "the extension changed";
    EXPECT_TRUE(before.mediaCenterFolder == after.mediaCenterFolder);
}

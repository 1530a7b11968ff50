// The Ember Isle sample product, linked into this program as into setup.exe:
// its archives mount and its scripts merge, every language has every text the
// program and the script use, the install types load with their sizes, and
// everything the plan names is in the payload or on the disc.
// ORVANE_SAMPLE_DISC and ORVANE_SAMPLE_INSTALLED name the disc and the
// installed 1.0 copy that the build made beside the product.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "MessageBoxWatcher.h"
#include "config/Archives.h"
#include "config/Languages.h"
#include "config/MemFileSystem.h"
#include "config/ProgramTexts.h"
#include "config/SetupScript.h"
#include "config/Variables.h"
#include "install/InstallPlan.h"
#include "install/Registration.h"
#include "vornXML/XMLTree.h"

namespace {

using vorn::XMLTreeNode;

// Texts the program formats with one string argument; any other printf
// field in them would read an argument that is not there.
const char* const kOneArgumentKeys[] = {
    "EASYINSTALL_INVALIDFOLDER", "INSTALL_CRCERROR", "INSTALL_FILEERROR", "INSTALL_FILEOPENERROR",
    "INSTALL_FILEWRITEERROR", "INSTALL_MMXERROR", "INSTALL_OSERROR", "INSTALL_SSEERROR", "README",
    "INSTALL_LINKEDFOLDER",
    // install type descriptions: "%s" becomes the size
    "INSTALL_MAXIMUM", "INSTALL_MINIMUM",
    // where the originals a roll-back could not put back are kept
    "INSTALL_RESTOREFAILED",
    // the installation folder that was put back
    "INSTALL_RESTORED"};

// The result depends on the system's ANSI code page. The count of -1 makes the terminator part of
// the conversion, so even "" returns 1 and stays "". Text that does not fit in 2048 wide
// characters makes the call return 0 and comes back as L"".
std::wstring Widen(const std::string& text) {
    wchar_t out[2048];
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out, 2048);
    return n > 0 ? out : L"";
}

// For failure messages, so UTF-8 rather than the ANSI code page that Widen reads: the two are not
// inverses for text outside ASCII. Text that does not fit in 4096 bytes becomes "?".
std::string Narrow(const std::wstring& text) {
    char out[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof(out), nullptr, nullptr);
    return n > 0 ? out : "?";
}

// Gives the folder with backslashes, because callers append "\\name" to it. An unset, empty or too
// long value gives L"", which the tests assert against before they build a path.
std::wstring FolderFromEnv(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a result of MAX_PATH or
    // more means that value holds no usable text.
    if (n == 0 || n >= MAX_PATH) return L"";
    for (wchar_t* c = value; *c; ++c)
        if (*c == L'/') *c = L'\\';
    return value;
}

// A folder of that name does not count, so a plan entry is not satisfied by a directory.
bool FileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The whole of a payload file, or "" when it is not there.
std::string ReadArchived(FILESYSTEM* fs, const std::string& name) {
    FSFILE* file = fs->OpenFile(Widen(name).c_str());
    if (!file) return "";
    std::string bytes(file->GetSize(), '\0');
    // &bytes[0] is taken only when there is a byte to read; an empty file skips the call and gives
    // "".
    uint32_t got = bytes.empty() ? 0 : file->Read(&bytes[0], static_cast<uint32_t>(bytes.size()));
    file->Close();
    // A short read gives "" as well, so callers never see part of a file. Missing, empty and
    // unreadable files look the same to them.
    return got == bytes.size() ? bytes : "";
}

// A file that cannot be read counts as 0 bytes.
uint64_t ArchivedSize(const char* name) {
    return ReadArchived(g_FileSysFs, name).size();
}

// Walks depth first, each element before its own children, and does not visit the starting node
// itself. The visitor is a plain function pointer, so whatever it needs has to travel through
// context.
void ForEachElement(const XMLTreeNode* node, void (*visit)(const XMLTreeNode*, void*),
                    void* context) {
    for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
        visit(node->GetChild(i), context);
        ForEachElement(node->GetChild(i), visit, context);
    }
}

// Collects matches at any depth in document order, ignoring case. The pointers lead into the tree
// and own nothing. The node is dereferenced at once, so it must not be null.
std::vector<const XMLTreeNode*> ElementsNamed(const XMLTreeNode* node, const char* name) {
    struct Context {
        const char* name;
        std::vector<const XMLTreeNode*> found;
    } context{name, {}};
    // The lambda captures nothing, since only then does it convert to the function pointer that
    // ForEachElement takes; the name and the result list reach it through data.
    ForEachElement(
        node,
        [](const XMLTreeNode* element, void* data) {
            Context* c = static_cast<Context*>(data);
            if (lstrcmpiA(element->GetName(), c->name) == 0) c->found.push_back(element);
        },
        &context);
    return context.found;
}

// The archives and the language list are process-wide and loaded once for all tests here. The
// current language is global too and some tests change it, so it is set again before each test.
class SampleProductTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A loader that fails shows a box; answer it so the test fails at once.
        MessageBoxWatcher watcher(GetCurrentProcessId());
        watcher.SetFallback(IDOK);
        // The order matters: GetScriptRoot() is evaluated only once the mount has succeeded.
        s_loaded = MountArchives(GetModuleHandleW(nullptr)) && LoadLanguageList(GetScriptRoot());
    }
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test touches the
        // script tree after a failed load.
        ASSERT_TRUE(s_loaded);
        SetLanguage(9);
    }
    static bool s_loaded;
};
bool SampleProductTest::s_loaded = false;

TEST_F(SampleProductTest, ScriptsMergeIntoOneDocumentWithThreeLanguages) {
    const XMLTreeNode* root = GetScriptRoot();
    std::vector<std::string> sections;
    for (uint32_t i = 0; i < root->GetChildCount(); ++i)
        sections.push_back(root->GetChild(i)->GetName());
    // Comparing the whole list checks order and number as well: a section that the merge left
    // twice would fail here.
    EXPECT_EQ(sections, (std::vector<std::string>{"Languages", "Version", "Setup", "InstallTypes",
                                                  "Install", "Uninstall"}));

    struct Expected {
        const char* name;
        uint16_t id;
        const wchar_t* sku;
    };
    const Expected languages[] = {
        {"English", 9, L"EMBER_INTL"}, {"German", 7, L"EMBER_INTL"}, {"Japanese", 17, L"EMBER_JP"}};
    // Fatal, because the loop below asks for indexes 0 to 2.
    ASSERT_EQ(GetLanguageCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(languages[i].name);
        EXPECT_EQ(GetLanguageIdAt(i), languages[i].id);
        EXPECT_STREQ(GetLanguageName(languages[i].id), languages[i].name);
        EXPECT_STREQ(GetLanguageSkuId(languages[i].id), languages[i].sku);
    }
    EXPECT_EQ(g_DefaultLanguageId, 9);
    // The installed 1.0 (0x100) is older than what the patch brings.
    EXPECT_STREQ(GetScriptValue("Version/ProductVersion").Get(), L"1.2");
}

TEST_F(SampleProductTest, EveryLanguageHasEveryTextWithItsArguments) {
    // Every key the program itself looks up (the shared table, without the
    // "localID_" prefix); the script's own come from its text.
    std::set<std::string> programKeys;
    // Skips the 8 characters of "localID_", so these keys have the same form as those cut from the
    // script below.
    for (const char* key : kProgramTextKeys) programKeys.insert(key + 8);
    std::set<std::string> keys = programKeys;
    std::string script = ReadArchived(g_ScriptFs, "setup.xml");
    ASSERT_FALSE(script.empty());
    size_t scriptKeys = 0;
    for (size_t at = script.find("%local:localID_"); at != std::string::npos;
         at = script.find("%local:localID_", at + 1)) {
        // The search text is 15 characters long, so start is the first character of the key. For
        // "%local:localID_README%" found at 0, start is 15, end is 21 and the key is "README".
        size_t start = at + 15, end = script.find('%', start);
        // Without a closing '%', end would be npos and the key would swallow the rest of the
        // script.
        ASSERT_NE(end, std::string::npos);
        keys.insert(script.substr(start, end - start));
        ++scriptKeys;
    }
    // Proves that the scan found the script's references at all. It counts occurrences, so a key
    // used twice counts twice, while the set holds it once.
    EXPECT_GT(scriptKeys, 10u);
    std::set<std::string> oneArgument(std::begin(kOneArgumentKeys), std::end(kOneArgumentKeys));

    for (uint32_t index = 0; index < GetLanguageCount(); ++index) {
        uint16_t id = GetLanguageIdAt(index);
        SetLanguage(id);  // the patch name of the language, as the setup has it
        for (const std::string& key : keys) {
            SCOPED_TRACE(std::string(GetLanguageName(id)) + " " + key);
            std::wstring text = GetLocalString(Widen("localID_" + key).c_str(), id).Get();
            ASSERT_FALSE(text.empty());
            // The marker's first 9 characters are compared, as the text after the quote differs
            // from case to case.
            EXPECT_NE(text.compare(0, 9, L"[String '"), 0) << Narrow(text);
            EXPECT_NE(text, L"[Language unsupported!]");
            // Placeholders are all resolved; what stays are the program's "%s".
            size_t fields = 0, percents = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] != L'%') continue;
                // Each '%' is counted here, but only "%s" counts as a field below. "%s of %d"
                // gives 2 percents and 1 field and fails, as would "%%" or a placeholder left
                // unresolved.
                ++percents;
                if (text.compare(i, 2, L"%s") == 0) ++fields;
            }
            EXPECT_EQ(percents, fields) << Narrow(text);
            // Exactly one "%s" for the keys in kOneArgumentKeys and none for any other. A text
            // that gains or loses its argument needs that table changed too.
            EXPECT_EQ(fields, oneArgument.count(key) ? 1u : 0u) << Narrow(text);
            bool doubleByte = false;
            // Kana and the common kanji lie at 0x3000 and above, while German letters such as
            // U+00C4 lie far below. One such character marks the text as Japanese.
            for (wchar_t c : text) doubleByte = doubleByte || c >= 0x3000;
            // The program's own texts are all translated; names may stay.
            bool translated = programKeys.count(key) && key != "ReadmeFileName";
            // Keys found only in the script are left out, and so is the readme's file name, so for
            // Japanese these may stay in Latin letters. The check for the other languages covers
            // every key.
            if (id == 17 && translated) {
                EXPECT_TRUE(doubleByte) << Narrow(text);
            } else if (id != 17) {
                EXPECT_FALSE(doubleByte) << Narrow(text);
            }
        }
    }
    // g_PatchName follows the current language, so Japanese is chosen explicitly instead of
    // relying on which language the loop ended with.
    SetLanguage(17);
    EXPECT_STREQ(g_PatchName, L"Ember Isle \u30d1\u30c3\u30c1 1.2");
}

TEST_F(SampleProductTest, EachLanguageHasItsLicenceAndInstallsItsReadme) {
    // The Source names of all File elements under Install; a readme counts as installed when its
    // localized name is among them, spelled with the same case.
    std::set<std::wstring> installed;
    for (const XMLTreeNode* file : ElementsNamed(GetScriptRoot()->FindChild("Install"), "File"))
        installed.insert(Widen(file->GetAttribute("Source", "")));
    for (uint32_t index = 0; index < GetLanguageCount(); ++index) {
        uint16_t id = GetLanguageIdAt(index);
        SCOPED_TRACE(GetLanguageName(id));
        std::string licence =
            ReadArchived(g_FileSysFs, std::string("eula_") + GetLanguageName(id) + ".txt");
        // Fatal, since the comparisons below read at offsets 0 and 2.
        ASSERT_GT(licence.size(), 100u);
        EXPECT_EQ(licence.size() % 2, 0u);
        EXPECT_EQ(licence.compare(0, 2, "\xff\xfe"), 0);  // UTF-16 LE with its mark
        // The count of 2 is needed because the literal contains a NUL. An RTF file starts with
        // '{', which is the bytes 7B 00 in UTF-16 LE, right after the mark.
        EXPECT_NE(licence.compare(2, 2, "{\0", 2), 0);    // plain text, never RTF
        std::wstring readme = GetLocalString(L"localID_ReadmeFileName", id).Get();
        EXPECT_TRUE(installed.count(readme)) << Narrow(readme);
    }
}

// Width and height from the first start-of-frame marker.
bool JpegSize(const std::string& jpeg, uint32_t* width, uint32_t* height) {
    // Starts behind the two-byte start-of-image marker. The bound keeps every byte up to at + 8,
    // the last one read below, inside the data. When the result is false, width and height are
    // left as they were.
    for (size_t at = 2; at + 9 < jpeg.size();) {
        // Each segment must begin with 0xFF; anything else means the walk has lost the segment
        // boundaries.
        if (static_cast<uint8_t>(jpeg[at]) != 0xFF) return false;
        uint8_t marker = jpeg[at + 1];
        uint32_t length = uint8_t(jpeg[at + 2]) << 8 | uint8_t(jpeg[at + 3]);
        // C0 to C2 are the baseline, extended and progressive frames. Behind the length and one
        // byte of sample precision come height and then width, high byte first: 02 D0 is 720.
        if (marker >= 0xC0 && marker <= 0xC2) {
            *height = uint8_t(jpeg[at + 5]) << 8 | uint8_t(jpeg[at + 6]);
            *width = uint8_t(jpeg[at + 7]) << 8 | uint8_t(jpeg[at + 8]);
            return true;
        }
        // The stored length includes its own two bytes but not the marker's. A segment at 2 with
        // length 16 is followed by the next at 20.
        at += 2 + length;
    }
    return false;
}

// Returns void because the ASSERT macros require it. A fatal failure leaves only this helper, so
// the caller goes on to the next picture.
void ExpectBottomUp24BitBmp(const std::string& bmp, const std::string& name) {
    SCOPED_TRACE(name);
    // 54 is the 14 bytes of the file header plus the 40 of the info header, both copied out below.
    ASSERT_GT(bmp.size(), 54u);
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    memcpy(&file, bmp.data(), sizeof(file));
    memcpy(&info, bmp.data() + sizeof(file), sizeof(info));
    // The letters "BM" read as a little-endian word.
    EXPECT_EQ(file.bfType, 0x4D42);
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(info.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_GT(info.biHeight, 0);  // bottom-up
    // Rows are padded to a multiple of 4 bytes: a width of 10 needs 30 bytes and takes (30 + 3) &
    // ~3 = 32.
    uint32_t stride = (info.biWidth * 3 + 3) & ~3u;
    // The pixels must end exactly where the file does, so both a cut file and trailing bytes fail.
    EXPECT_EQ(bmp.size(), file.bfOffBits + uint64_t(stride) * info.biHeight);
}

TEST_F(SampleProductTest, PicturesAreOfTwoShapesAndTwentyFourBitBitmaps) {
    std::vector<std::string> backgrounds{
        GetScriptRoot()->GetAttribute("Setup/BackgroundImage", "")};
    const XMLTreeNode* more = GetScriptRoot()->FindNode("Setup/BackgroundImages");
    ASSERT_TRUE(more);
    for (uint32_t i = 0; i < more->GetChildCount(); ++i)
        backgrounds.push_back(more->GetChild(i)->GetAttribute("Name", ""));
    // Shapes in ninths of the height: 4:3 is 12, 16:9 is 16.
    std::set<uint32_t> shapes;
    for (const std::string& name : backgrounds) {
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(JpegSize(ReadArchived(g_FileSysFs, name), &width, &height)) << name;
        // Integer division drops the remainder: 1024x768 gives 9216 / 768 = 12 and 1280x720 gives
        // 11520 / 720 = 16. A picture that could not be read leaves height 0 and must not be
        // divided by.
        if (height) shapes.insert(width * 9 / height);
    }
    // Both shapes have to occur, and no third one may.
    EXPECT_EQ(shapes, (std::set<uint32_t>{12, 16}));

    for (const char* key :
         {"Setup/LanguageSelectBitmap", "Setup/PathBitmap", "Setup/InstallEndBitmap"}) {
        std::string name = GetScriptRoot()->GetAttribute(key, "");
        ExpectBottomUp24BitBmp(ReadArchived(g_FileSysFs, name), name);
    }
    // The search keeps its place in this buffer: it starts empty, and each hit leaves the found
    // name there, which is then read and passed back for the next one.
    char cursor[kSfxiNameSize] = {};
    int slides = 0;
    while (g_ScreenshotsFs->FindFile("*.bmp", cursor)) {
        ExpectBottomUp24BitBmp(ReadArchived(g_ScreenshotsFs, cursor), cursor);
        ++slides;
    }
    EXPECT_EQ(slides, 4);
}

TEST_F(SampleProductTest, InstallTypesLoadWithTheSizesOfTheirFiles) {
    // Measured from the disc, as the setup measures when started there.
    std::wstring disc = FolderFromEnv(L"ORVANE_SAMPLE_DISC");
    ASSERT_FALSE(disc.empty());
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    // The current directory is process-wide, which is why the old one is saved first and put back
    // at the end.
    ASSERT_TRUE(SetCurrentDirectoryW(disc.c_str()));

    const uint64_t MiB = 1048576;
    // What both install types contain in either edition. Payload files are measured here rather
    // than written as numbers, so the sum follows the product when they change.
    const uint64_t common = ArchivedSize("EmberIsle.exe") + ArchivedSize("levels.pak") +
                            ArchivedSize("patch_1_2.pak") + ArchivedSize("Readme.txt") +
                            ArchivedSize("Liesmich.txt") + ArchivedSize("Readme_ja.txt") +
                            ArchivedSize("render_vista.cfg") /* this prefix is Windows 10 */ +
                            3 * MiB /* the soundtrack's Size */ + 700000 /* the movie */;
    // Full adds the large textures; Minimal leaves them out but adds a fixed amount of its own.
    const uint64_t full = common + ArchivedSize("textures_hd.pak");
    const uint64_t minimal = common + 1 * MiB;  // its AddSize
    struct Edition {
        const wchar_t* sku;
        uint64_t extra;
    };
    for (const Edition& edition :
         {Edition{L"EMBER_INTL", 0}, Edition{L"EMBER_JP", ArchivedSize("fonts_ja.pak")}}) {
        SCOPED_TRACE(Narrow(edition.sku));
        // Chosen before loading, because the expected sizes differ by edition: the Japanese one
        // also carries its fonts.
        SetCurrentSku(edition.sku);
        ASSERT_TRUE(LoadInstallTypes(GetScriptRoot()));
        // Also holds on the second pass, so a repeated load must replace the types of the first
        // and not add to them.
        ASSERT_EQ(GetInstallTypeCount(), 2u);
        EXPECT_STREQ(GetInstallType(0).name, "Full");
        EXPECT_STREQ(GetInstallType(1).name, "Minimal");
        EXPECT_EQ(GetSelectedInstallType(), 0u);
        EXPECT_EQ(GetInstallTypeSize(0), full + edition.extra);
        EXPECT_EQ(GetInstallTypeSize(1), minimal + edition.extra);
        wchar_t expected[64];
        swprintf(expected, 64, L"Full installation (%u MB)", GetInstallTypeSizeMB(0));
        // The text is the English one, as SetUp chose language 9, with the size already put in
        // place of its "%s".
        EXPECT_STREQ(GetInstallTypeText(0), expected);
    }
    SetCurrentDirectoryW(before);
}

TEST_F(SampleProductTest, EverythingThePlanNamesIsInThePayloadOrOnTheDisc) {
    std::wstring disc = FolderFromEnv(L"ORVANE_SAMPLE_DISC");
    ASSERT_FALSE(disc.empty());
    const XMLTreeNode* install = GetScriptRoot()->FindChild("Install");
    std::set<std::wstring> targets;  // file names the plan installs
    for (const XMLTreeNode* file : ElementsNamed(install, "File")) {
        std::string source = file->GetAttribute("Source", "");
        SCOPED_TRACE(source);
        if (file->GetAttributeBool("SkipIfNotFound", false)) continue;  // optional on discs
        // ReadArchived gives "" for a missing file, so a payload file has to have content to count
        // as packed.
        bool packed = !ReadArchived(g_FileSysFs, source).empty();
        EXPECT_TRUE(packed || FileExists(disc + L"\\" + Widen(source)));
        // Works in both directions: a packed file must not name a disk, and one that is not packed
        // must.
        EXPECT_EQ(packed, !file->GetAttribute("Disk")) << "payload files need no disc";
        std::string target = file->GetAttribute("Target", source.c_str());
        // Keeps the part behind the last backslash. With no backslash, npos + 1 wraps to 0 and the
        // whole name is kept.
        targets.insert(Widen(target.substr(target.find_last_of('\\') + 1)));
    }
    std::vector<const XMLTreeNode*> archives = ElementsNamed(install, "Archive");
    // Fatal, because archives[0] is used next.
    ASSERT_EQ(archives.size(), 1u);
    std::wstring first = disc + L"\\" + Widen(archives[0]->GetAttribute("Source", ""));
    EXPECT_TRUE(FileExists(first));
    // A split set: the later volumes lie beside the first.
    std::wstring second = first;
    // 10 is the length of ".part1.rar". If the name lacks it, find returns npos and replace
    // throws, which also fails the test.
    second.replace(second.find(L".part1.rar"), 10, L".part2.rar");
    EXPECT_TRUE(FileExists(second));

    // Kept in a variable so that the text Get() points to is still there when it is looked up.
    OwnedWideString game = GetScriptValue("Install/GameExeName");
    EXPECT_TRUE(targets.count(game.Get()));
    for (const XMLTreeNode* link : ElementsNamed(install, "Shortcut")) {
        // Placeholders are expanded first, since targets holds plain file names. The lookup is
        // exact, so case matters.
        std::wstring target = ExpandScriptText(link->GetAttribute("TargetFile", "")).Get();
        SCOPED_TRACE(Narrow(target));
        EXPECT_TRUE(link->GetAttribute("LinkPath") && link->GetAttribute("LinkFile"));
        if (!link->GetAttributeBool("SkipIfNotFound", false)) {
            EXPECT_TRUE(targets.count(target));
        }
    }
    for (const XMLTreeNode* type : ElementsNamed(install, "FileType")) {
        // The default "" makes a missing Extension compare its terminator with '.', which fails
        // the check without reading through null.
        EXPECT_EQ(type->GetAttribute("Extension", "")[0], '.');
        EXPECT_TRUE(type->GetAttribute("Description") && type->GetAttribute("RegkeyName"));
    }
    for (const XMLTreeNode* url : ElementsNamed(install, "InternetShortcut"))
        EXPECT_TRUE(url->GetAttribute("Path") && url->GetAttribute("Name") &&
                    url->GetAttribute("URL"));
    std::vector<const XMLTreeNode*> mediaCenter = ElementsNamed(install, "MediaCenterLink");
    ASSERT_EQ(mediaCenter.size(), 1u);
    EXPECT_TRUE(mediaCenter[0]->FindChild("application"));
}

TEST_F(SampleProductTest, GameProgramsCarryTheirVersions) {
    wchar_t temp[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so none is added. The process id keeps runs
    // at the same time from sharing the file.
    swprintf(path, MAX_PATH, L"%lsEmberIsle-%lu.exe", temp, GetCurrentProcessId());
    std::string game = ReadArchived(g_FileSysFs, "EmberIsle.exe");
    ASSERT_FALSE(game.empty());
    // ReadFileVersion takes a path, so the program has to leave the archive and become a real file
    // first.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, game.data(), static_cast<DWORD>(game.size()), &written, nullptr);
    CloseHandle(file);

    // Cleared so that a value left from earlier cannot pass for the one read here.
    g_ProductVersion = 0;
    EXPECT_TRUE(ReadFileVersion(path));
    // The major number is in the high word and the minor in the low one: 1.2 is 0x10002.
    EXPECT_EQ(g_ProductVersion, (1u << 16) | 2u);  // the payload brings 1.2
    DeleteFileW(path);

    std::wstring installed = FolderFromEnv(L"ORVANE_SAMPLE_INSTALLED");
    ASSERT_FALSE(installed.empty());
    // Cleared again, so that the next value has to come from the installed copy and not from the
    // payload's program.
    g_ProductVersion = 0;
    EXPECT_TRUE(ReadFileVersion((installed + L"\\EmberIsle.exe").c_str()));
    EXPECT_EQ(g_ProductVersion, (1u << 16) | 0u);  // the copy to patch is 1.0
}

}  // namespace

// The linter over a sound product and over a table of products that each
// carry one fault: each must give exactly the one finding expected, at the
// file and line of the fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Lint.h"
#include "config/ProgramTexts.h"

#ifdef _WIN32
#include <process.h>
// The Microsoft runtime calls this function _getpid and declares it in process.h. With the macro,
// SetUp can write getpid() on either platform.
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const char kLanguages[] =
    "<OrvaneSetup>\n"
    "  <Languages Default=\"English\">\n"
    "    <Language Name=\"English\" ID=\"9\" SKUID=\"SKU_EN\"/>\n"
    "    <Language Name=\"German\" ID=\"7\" SKUID=\"SKU_EN\"/>\n"
    "  </Languages>\n"
    "</OrvaneSetup>\n";

// Lines are numbered in the comments, so that the table's lines can be read
// off; keep them in step.
const char kSetup[] =
    "<OrvaneSetup>\n"                                                                         // 1
    "  <Version ProductName=\"Demo\" ProductVersion=\"1.1\" Comments=\"x\"/>\n"               // 2
    "  <Setup BackgroundImage=\"back.jpg\" LanguageSelectBitmap=\"lang.bmp\"\n"               // 3
    "         PathBitmap=\"path.bmp\" InstallEndBitmap=\"end.bmp\"\n"                         // 4
    "         Mutex=\"DemoSetup\">\n"                                                         // 5
    "    <BackgroundImages><BackgroundImage Name=\"wide.jpg\"/></BackgroundImages>\n"         // 6
    "  </Setup>\n"                                                                            // 7
    "  <InstallTypes Default=\"Full\">\n"                                                     // 8
    "    <InstallType Name=\"Full\" Description=\"%local:localID_INSTALL_MAXIMUM%\"/>\n"      // 9
    "  </InstallTypes>\n"                                                                     // 10
    "  <Install InstallFolder=\"\\Demo\" StartMenuFolder=\"Demo\" SaveGameFolder=\"Demo\"\n"  // 11
    "           DesktopShortcutName=\"Demo\" CompanyRegkey=\"Maker\" ProductRegkey=\"Demo\"\n"  // 12
    "           MinPlatformVersion=\"WINXP\" GameExeName=\"game.exe\" GameMutex=\"DemoGame\"\n"  // 13
    "           UninstallExe=\"uninst.exe\" DXInstall=\"no\" NumDisks=\"1\">\n"           // 14
    "    <Files>\n"                                                                       // 15
    "      <File Source=\"game.exe\"/>\n"                                                 // 16
    "      <File Source=\"extra.dat\" SkipIfNotFound=\"true\"/>\n"                        // 17
    "    </Files>\n"                                                                      // 18
    "    <SKU ID=\"SKU_EN\">\n"                                                           // 19
    "      <Platform MinVersion=\"WINXP\" MaxVersion=\"VISTA\">\n"                        // 20
    "        <Shortcuts>\n"                                                               // 21
    "          <Shortcut LinkPath=\"%var:programs_path%\\Demo\" LinkFile=\"Demo.lnk\"\n"  // 22
    "                    TargetPath=\"%var:install_path%\" TargetFile=\"game.exe\"/>\n"   // 23
    "        </Shortcuts>\n"                                                              // 24
    "      </Platform>\n"                                                                 // 25
    "    </SKU>\n"                                                                        // 26
    "    <InstallType Name=\"Full\">\n"                                                   // 27
    "      <FileTypes><FileType Extension=\".dsv\" Description=\"Save\" RegkeyName=\"Demo.Save\""
    " RichGameHeader=\"TRUE\"/></FileTypes>\n"                              // 28
    "    </InstallType>\n"                                                  // 29
    "  </Install>\n"                                                        // 30
    "  <Uninstall><Files><Remove Target=\"*.tmp\"/></Files></Uninstall>\n"  // 31
    "</OrvaneSetup>\n";                                                     // 32

std::string Table(const std::map<std::string, std::string>& texts) {
    // Each line, the last entry included, ends in CR LF. TableWhoseLastLineHasNoLineFeed depends
    // on this when it cuts two bytes off the end.
    std::string table = "Version 1\r\nTextEntry\r\nline0\r\n";
    // The text goes between the quotes as it is, with no escaping, so a text passed in must not
    // hold a double quote itself.
    for (const auto& [language, text] : texts)
        table += "lang_" + language + " 2008-11-11 15:15:00 \"" + text + "\"\r\n";
    return table;
}

// A 2 x 2 24-bit bitmap file.
std::string Bitmap() {
    std::string bmp = "BM";
    // Bitmap headers store numbers with the lowest byte first, so the bytes are pushed one by one
    // from the low end: 70 becomes 46 00 00 00 in hex. This does not depend on the byte order or
    // struct packing of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bmp.push_back(static_cast<char>(v));
        bmp.push_back(static_cast<char>(v >> 8));
    };
    // Size of the whole file: 14 bytes of file header, 40 of info header and 16 of pixels, 70 in
    // all. A change of the picture's size must be carried through here, in the image size below
    // and in the append at the end.
    u32(14 + 40 + 16);
    u32(0);
    // Offset of the pixels, 54: they follow the two headers directly, since a 24-bit bitmap needs
    // no palette.
    u32(14 + 40);
    u32(40);
    u32(2);
    u32(2);
    u16(1);
    u16(24);
    u32(0);
    // Bytes of pixel data. A row of two pixels takes 6 bytes and is padded to a multiple of four,
    // so 8, and two rows make 16.
    u32(16);
    // Horizontal and vertical resolution in pixels per metre, about 72 dots per inch.
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // The same value in every byte gives a plain grey. The padding bytes get it too, which does no
    // harm as readers pass over them.
    bmp.append(16, '\x40');
    return bmp;
}

// An 8 x 8 colour JPEG, made with libjpeg.
std::string Jpeg() {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which already reports its
    // own errors through info.err. The standard manager prints a message and ends the process on a
    // fatal error, so no return codes are looked at below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the memory itself and enlarges it as
    // needed. The two variables are up to date only after jpeg_finish_compress, and the buffer
    // then belongs to the caller.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are chosen from in_color_space, so the colour space has to be set before this
    // call, and any setting of one's own would have to come after it.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    unsigned char row[8 * 3];
    // Eight RGB pixels as a ramp from 0 to 230, which still fits a byte.
    for (int i = 0; i < 24; ++i) row[i] = static_cast<unsigned char>(i * 10);
    // jpeg_write_scanlines advances next_scanline, which ends the loop after eight rows. Every row
    // of the picture is the same ramp.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the buffer is released. The size is passed along because
    // JPEG data holds zero bytes, at which a plain C string would end.
    std::string jpeg(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    // jpeg_destroy_compress does not release the memory of jpeg_mem_dest; it came from malloc and
    // is freed here.
    free(buffer);
    return jpeg;
}

// Gives UTF-16 little-endian text with its byte order mark. Each character simply gets a zero high
// byte, so "L" becomes 4C 00; this is right for ASCII input only, as a UTF-8 sequence would be
// split into separate characters.
std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

using Files = std::map<std::string, std::string>;

// The product that the linter must accept without a finding, as a map from relative path to bytes.
// Tests change their own copy in memory and then write it to disc, so no case sees the edits of
// another. Whatever is added here must itself give no finding, or every test that counts findings
// fails.
Files SoundProduct() {
    Files files;
    files["SCRIPT/languages.xml"] = kLanguages;
    files["SCRIPT/setup.xml"] = kSetup;
    // Puts languages.xml first. The DuplicateSection case needs this order: the <Version> added to
    // languages.xml counts as the first one, and the one in setup.xml is reported as the
    // duplicate.
    files["SCRIPT/order.txt"] = "languages.xml\nsetup.xml\n";
    // Each key begins with the eight characters "localID_", which the file name leaves out:
    // "localID_CANCEL" gives LOCAL/CANCEL.sch.
    for (const char* key : kProgramTextKeys)
        files[std::string("LOCAL/") + (key + 8) + ".sch"] =
            Table({{"english", "Text"}, {"german", "Text"}});
    // The texts that the program puts a value into have their one "%s".
    for (const ProgramTextValues& v : kProgramTextValues) {
        // The keys in this list are wide strings. The characters are narrowed one by one, which
        // keeps them intact as long as the keys are ASCII.
        std::string key(v.key, v.key + wcslen(v.key));
        // An assignment, so a table that the loop above has already made under this name is
        // replaced. The German text carries a doubled percent sign and a named placeholder besides
        // its "%s", so the sound product also proves that neither is taken for a value.
        files["LOCAL/" + key.substr(8) + ".sch"] =
            Table({{"english", "Text %s"}, {"german", "100%% %GAME_NAME% %s"}});
    }
    files["LOCAL/INSTALL_MAXIMUM.sch"] = Table({{"english", "Full (%s MB)"}, {"german", "Voll"}});
    // Two bytes are enough, since the linter is only expected to find the payload file present.
    // The other entry, extra.dat, is left out on purpose: its SkipIfNotFound="true" must keep the
    // linter silent about it.
    files["FILESYS/game.exe"] = "MZ";
    files["FILESYS/lang.bmp"] = Bitmap();
    files["FILESYS/path.bmp"] = Bitmap();
    files["FILESYS/end.bmp"] = Bitmap();
    files["FILESYS/back.jpg"] = Jpeg();
    files["FILESYS/wide.jpg"] = Jpeg();
    files["FILESYS/eula.txt"] = Utf16("Licence");
    files["SCREENSHOTS/shot1.bmp"] = Bitmap();
    return files;
}

// Gives each test a product folder of its own on disc. A test edits a Files map, calls Write once
// and then runs LintProduct on m_Dir.
class LintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart, and the test name
        // keeps the tests of one process apart. The name of a parameterised test contains a slash,
        // as in GivesExactlyItsFinding/NoRoot, so its product lies one folder deeper.
        m_Dir = fs::temp_directory_path() /
                ("orvane-lint-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an earlier run with the same process id may have left. The folder is not
        // created here: Write does that, and MissingFolderAndEmptyProduct needs it to be absent at
        // first.
        fs::remove_all(m_Dir);
    }
    // Runs after a failed ASSERT too, so the product of a failed test is gone afterwards; the
    // message from Describe is what remains to look at.
    void TearDown() override { fs::remove_all(m_Dir); }

    void Write(const Files& files) {
        for (const auto& [name, bytes] : files) {
            // Names in the map are UTF-8, and u8path converts them to the form of the platform.
            // The NameNotAnsi case, with a file name outside ASCII, depends on it.
            fs::path path = m_Dir / fs::u8path(name);
            fs::create_directories(path.parent_path());
            // Binary mode keeps CR LF and the picture bytes unchanged on Windows. The stream is a
            // temporary, so the file is flushed and closed at the end of this statement, before
            // the linter opens it.
            std::ofstream(path, std::ios::binary) << bytes;
        }
    }

    fs::path m_Dir;
};

// The finding as the command prints it, with the product folder left out.
std::string Plain(const LintFinding& f) {
    // Example: "LOCAL/DISAGREE.sch:5: warning: the last line has no line feed; ...". Two tests
    // compare this whole string, so its form must stay in step with them.
    return f.file + ":" + std::to_string(f.line) + ": " +
           (f.severity == Severity::kError ? "error: " : "warning: ") + f.message;
}

// One finding per line, used as the text of failed assertions, so that a wrong count shows which
// findings came instead.
std::string Describe(const LintReport& report) {
    std::string text;
    for (const LintFinding& f : report.findings) text += Plain(f) + "\n";
    return text;
}

// The basis of the tables below: a case that expects exactly one finding means something only
// while the unedited product gives none.
TEST_F(LintTest, SoundProductHasNoFinding) {
    Write(SoundProduct());
    LintReport report = LintProduct(m_Dir);
    EXPECT_TRUE(report.findings.empty()) << Describe(report);
}

// Replaces find by replace in the file; with a null find the file gets
// replace whole, or is deleted when that is null too.
::testing::AssertionResult ApplyEdit(Files& files, const char* file, const char* find,
                                     const char* replace) {
    auto it = files.find(file);
    if (find) {
        // A file that is not in the product is treated like a text that is not found, which also
        // keeps the end iterator from being dereferenced.
        size_t at = it == files.end() ? std::string::npos : it->second.find(find);
        // An edit that no longer fits the sound product fails the test here. Otherwise the linter
        // would run on an unchanged product and the failure would seem to be the linter's.
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << file << " has no " << find;
        // With a find given, replace must not be null, as it is passed straight on to std::string.
        it->second.replace(at, strlen(find), replace);
    } else if (replace) {
        // Replaces an existing file or adds a new one, such as SCRIPT/zzz.xml. The contents are a
        // C string and end at the first zero byte: "BM\x10\x00" writes three bytes.
        files[file] = replace;
    } else {
        if (it == files.end()) return ::testing::AssertionFailure() << "no " << file;
        files.erase(it);
    }
    return ::testing::AssertionSuccess();
}

// One fault per case: the edit to the sound product, then the one finding.
struct FaultCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* file;     // the file edited
    const char* find;     // text replaced in it; null: the file gets `replace` whole
    const char* replace;  // null with a null find: the file is deleted
    const char* findingFile;
    int line;
    Severity severity;
    const char* message;  // a part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it a failed case would be shown as the raw bytes of the struct.
void PrintTo(const FaultCase& fault, std::ostream* os) {
    *os << fault.name;
}

// Short names that keep the rows of the two tables narrow. LintSeverityTest also compares with E
// when it counts the errors it expects.
constexpr Severity E = Severity::kError;
constexpr Severity W = Severity::kWarning;

const FaultCase kFaults[] = {
    {"XmlSyntax", "SCRIPT/setup.xml", "  </InstallTypes>", "  </InstallType>", "SCRIPT/setup.xml",
     10, E, "mismatching end tag for tag <InstallTypes>"},
    {"NoRoot", "SCRIPT/zzz.xml", nullptr, "<Setup/>\n", "SCRIPT/zzz.xml", 1, E,
     "no <OrvaneSetup> root element"},
    {"DuplicateSection", "SCRIPT/languages.xml", "</OrvaneSetup>",
     "<Version ProductName=\"B\"/></OrvaneSetup>", "SCRIPT/setup.xml", 2, E,
     "duplicate <Version> section (first at SCRIPT/languages.xml:6)"},
    {"RequiredEmpty", "SCRIPT/setup.xml", "Mutex=\"DemoSetup\"", "Mutex=\"\"", "SCRIPT/setup.xml",
     5, E, "required value \"Setup/Mutex\" is empty"},
    {"RequiredMissing", "SCRIPT/setup.xml", "GameMutex=\"DemoGame\"", "", "SCRIPT/setup.xml", 11, E,
     "required value \"Install/GameMutex\" is missing"},
    {"NoInstallTypes", "SCRIPT/setup.xml",
     "  <InstallTypes Default=\"Full\">\n    <InstallType Name=\"Full\" "
     "Description=\"%local:localID_INSTALL_MAXIMUM%\"/>\n  </InstallTypes>\n",
     "\n\n\n", "SCRIPT/languages.xml", 1, E, "no <InstallTypes> section"},
    {"MisspeltAttribute", "SCRIPT/setup.xml", "<File Source=\"game.exe\"/>",
     "<File Source=\"game.exe\" SkipIfNotFuond=\"true\"/>", "SCRIPT/setup.xml", 16, W,
     "unknown attribute \"SkipIfNotFuond\" of <File> is ignored (did you mean "
     "\"SkipIfNotFound\"?)"},
    {"AttributeOnNextLine", "SCRIPT/setup.xml", "Mutex=\"DemoSetup\"",
     "Mutex=\"DemoSetup\" Mutx=\"1\"", "SCRIPT/setup.xml", 5, W, "unknown attribute \"Mutx\""},
    {"UnknownElementInTree", "SCRIPT/setup.xml", "    <Files>\n", "    <Flies/>\n    <Files>\n",
     "SCRIPT/setup.xml", 15, W, "unknown element <Flies> in <Install> is neither a condition"},
    {"UnknownSection", "SCRIPT/setup.xml", "  <Uninstall>", "  <Unintall/><Uninstall>",
     "SCRIPT/setup.xml", 31, W, "unknown section <Unintall> is ignored (did you mean"},
    {"ExactCaseEntry", "SCRIPT/languages.xml", "<Language Name=\"German\"",
     "<language Name=\"German\"", "SCRIPT/languages.xml", 4, W,
     "<language> is not read: the setup reads <Language> spelled exactly so"},
    {"ConditionInsideSection", "SCRIPT/setup.xml", "      <File Source=\"game.exe\"/>\n",
     "      <File Source=\"game.exe\"/><SKU ID=\"SKU_EN\"/>\n", "SCRIPT/setup.xml", 16, W,
     "<SKU> inside the section <Files> is skipped"},
    {"NotANumber", "SCRIPT/setup.xml", "<InstallType Name=\"Full\" ",
     "<InstallType Name=\"Full\" AddSize=\"big\" ", "SCRIPT/setup.xml", 9, W,
     "AddSize \"big\" is not a number; it reads as 0"},
    {"InstallFolderWithoutBackslash", "SCRIPT/setup.xml", "InstallFolder=\"\\Demo\"",
     "InstallFolder=\"Demo\"", "SCRIPT/setup.xml", 11, W, "should begin with a backslash"},
    {"LanguageWithoutId", "SCRIPT/languages.xml", " ID=\"7\"", "", "SCRIPT/languages.xml", 4, W,
     "<Language> without ID"},
    {"NoDisks", "SCRIPT/setup.xml", "NumDisks=\"1\"", "NumDisks=\"0\"", "SCRIPT/setup.xml", 14, W,
     "NumDisks \"0\" should be at least 1; the setup reads it as 1"},
    {"NumberWithTail", "SCRIPT/languages.xml", "ID=\"7\"", "ID=\"7x\"", "SCRIPT/languages.xml", 4,
     W, "the setup reads only up to \"7\""},
    {"NotABoolean", "SCRIPT/setup.xml", "TargetFile=\"game.exe\"/>",
     "TargetFile=\"game.exe\" SkipIfNotFound=\"yes\"/>", "SCRIPT/setup.xml", 23, W,
     "SkipIfNotFound \"yes\" is neither true nor false"},
    {"NotAnInteger", "SCRIPT/setup.xml", "<File Source=\"game.exe\"/>",
     "<File Source=\"game.exe\" Size=\"big\"/>", "SCRIPT/setup.xml", 16, W,
     "Size \"big\" is not an integer"},
    {"NotAFlag", "SCRIPT/setup.xml", "RichGameHeader=\"TRUE\"", "RichGameHeader=\"1\"",
     "SCRIPT/setup.xml", 28, W,
     "RichGameHeader \"1\" is neither true nor false; it counts as false"},
    {"NotAPlatform", "SCRIPT/setup.xml", "MinPlatformVersion=\"WINXP\"",
     "MinPlatformVersion=\"XP\"", "SCRIPT/setup.xml", 13, E,
     "MinPlatformVersion \"XP\" is not a platform version"},
    {"NotAVersion", "SCRIPT/setup.xml", "ProductVersion=\"1.1\"", "ProductVersion=\"1\"",
     "SCRIPT/setup.xml", 2, W, "ProductVersion \"1\" is not a version major.minor"},
    {"InstallTypeWithoutDescription", "SCRIPT/setup.xml",
     " Description=\"%local:localID_INSTALL_MAXIMUM%\"", "", "SCRIPT/setup.xml", 9, E,
     "<InstallType> has no Description; the setup ends at start"},
    {"InstallTypeWithoutName", "SCRIPT/setup.xml", "  </InstallTypes>",
     "    <InstallType Description=\"x\"/>\n  </InstallTypes>", "SCRIPT/setup.xml", 10, E,
     "<InstallType> has no Name"},
    {"ShortcutWithoutLinkFile", "SCRIPT/setup.xml", " LinkFile=\"Demo.lnk\"", "",
     "SCRIPT/setup.xml", 22, E, "<Shortcut> has no LinkFile; its pass fails"},
    {"SkuNeverHolds", "SCRIPT/setup.xml", "<SKU ID=\"SKU_EN\">", "<SKU ID=\"SKU_FR\">",
     "SCRIPT/setup.xml", 19, W,
     "condition <SKU> never holds: no language of the script has the SKUID \"SKU_FR\""},
    {"SkuWithoutId", "SCRIPT/setup.xml", "<SKU ID=\"SKU_EN\">", "<SKU>", "SCRIPT/setup.xml", 19, W,
     "an <SKU> without ID never holds"},
    {"PlatformRangeEmpty", "SCRIPT/setup.xml", "MinVersion=\"WINXP\" MaxVersion=\"VISTA\"",
     "MinVersion=\"VISTA\" MaxVersion=\"WINXP\"", "SCRIPT/setup.xml", 20, W,
     "no Windows version is at least 6.0 and at most 5.1"},
    {"InstallTypeConditionNeverHolds", "SCRIPT/setup.xml", "<InstallType Name=\"Full\">\n",
     "<InstallType Name=\"full\">\n", "SCRIPT/setup.xml", 27, W,
     "never holds: no install type is named \"full\""},
    {"MissingPayload", "FILESYS/game.exe", nullptr, nullptr, "SCRIPT/setup.xml", 16, E,
     "payload file \"game.exe\" is not in FILESYS"},
    {"MissingPicture", "FILESYS/path.bmp", nullptr, nullptr, "SCRIPT/setup.xml", 4, W,
     "picture \"path.bmp\" is not in FILESYS"},
    {"MissingBackground", "FILESYS/wide.jpg", nullptr, nullptr, "SCRIPT/setup.xml", 6, W,
     "background image \"wide.jpg\" is not in FILESYS"},
    {"Utf8ScriptValue", "SCRIPT/setup.xml", "ProductName=\"Demo\"", "ProductName=\"D\xC3\xA9mo\"",
     "SCRIPT/setup.xml", 2, W, "is written in UTF-8"},
    {"LicenceNotUtf16", "FILESYS/eula.txt", nullptr, "Licence text", "FILESYS/eula.txt", 1, W,
     "UTF-16 little-endian"},
    {"ScriptKeyMissingTable", "LOCAL/INSTALL_MAXIMUM.sch", nullptr, nullptr, "SCRIPT/setup.xml", 9,
     W, "\"localID_INSTALL_MAXIMUM\" has no string table LOCAL/INSTALL_MAXIMUM.sch"},
    {"ProgramKeyMissingTable", "LOCAL/CANCEL.sch", nullptr, nullptr, "SCRIPT/languages.xml", 2, W,
     "\"localID_CANCEL\", which the setup shows, has no string table LOCAL/CANCEL.sch"},
    {"ProgramKeyMissingLanguage", "LOCAL/NEXT.sch", "lang_german", "lang_germann", "LOCAL/NEXT.sch",
     6, W, "has no text for the language \"German\""},
    {"NestedKeyMissing", "LOCAL/EXITSETUP.sch", "lang_german 2008-11-11 15:15:00 \"Text\"",
     "lang_german 2008-11-11 15:15:00 \"Ende %local:localID_NOSUCH%\"", "LOCAL/EXITSETUP.sch", 5, W,
     "the \"German\" text names \"localID_NOSUCH\", which has no text in that language"},
    {"TableTokenUpperCase", "LOCAL/BACK.sch", "lang_german",
     "LANG_french 2008-11-11 15:15:00 \"T\"\r\nlang_german", "LOCAL/BACK.sch", 5, W,
     "\"LANG_french\" is not a language token"},
    {"TableWithoutQuote", "LOCAL/FINISH.sch", "\"Text\"\r\nlang_german", "Text\r\nlang_german",
     "LOCAL/FINISH.sch", 4, W, "has no text in double quotes"},
    {"TableWithoutDate", "LOCAL/AGREE.sch", "lang_english 2008-11-11 15:15:00", "lang_english",
     "LOCAL/AGREE.sch", 4, W, "lacks its date and time"},
    {"NameCaseClash", "FILESYS/GAME.EXE", nullptr, "MZ", "FILESYS/game.exe", 1, E,
     "equals FILESYS/GAME.EXE apart from case"},
    {"SubFolder", "FILESYS/data/x.txt", nullptr, "x", "FILESYS/data", 1, E,
     "sub-folders are not packed"},
    {"BackgroundNotAJpeg", "FILESYS/back.jpg", nullptr, "\xFF\xD8\xFF\xE0 truncated",
     "SCRIPT/setup.xml", 3, W, "background image \"back.jpg\" does not decode as a JPEG"},
    {"PictureNotABitmap", "FILESYS/lang.bmp", nullptr, "GIF89a", "SCRIPT/setup.xml", 3, W,
     "picture \"lang.bmp\" is not a bitmap the picture control shows"},
    {"SlideNotABitmap", "SCREENSHOTS/shot1.bmp", nullptr, "BM\x10\x00", "SCREENSHOTS/shot1.bmp", 1,
     W, "not a bitmap the picture control shows"},
    {"NameNotAnsi", "FILESYS/\xE6\x97\xA5\xE6\x9C\xAC.txt", nullptr, "x",
     "FILESYS/\xE6\x97\xA5\xE6\x9C\xAC.txt", 1, E,
     "the name does not convert to the ANSI code page"},
    {"ScriptWithByteOrderMark", "SCRIPT/languages.xml", "<OrvaneSetup>\n  <Languages",
     "\xEF\xBB\xBF<OrvaneSetup>\n  <Languages", "SCRIPT/languages.xml", 1, E, ""},
    {"NotAScript", "SCRIPT/notes.txt", nullptr, "x", "SCRIPT/notes.txt", 1, W,
     "not a script (*.xml)"},
    {"NotASlide", "SCREENSHOTS/shot2.png", nullptr, "x", "SCREENSHOTS/shot2.png", 1, W,
     "not a slide (*.bmp)"},
};

// Takes the product folder and Write from LintTest and adds GetParam, which gives the row of the
// table.
class LintFaultTest : public LintTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LintFaultTest, GivesExactlyItsFinding) {
    const FaultCase& fault = GetParam();
#ifdef _WIN32
    // Where case does not count, game.exe and GAME.EXE would be written to one file, and the clash
    // could not arise.
    if (!strcmp(fault.name, "NameCaseClash"))
        GTEST_SKIP() << "the two names are one file on a case-insensitive file system";
#endif
    Files files = SoundProduct();
    // An ASSERT, so that the test stops here when the edit did not apply.
    ASSERT_TRUE(ApplyEdit(files, fault.file, fault.find, fault.replace));
    Write(files);
    LintReport report = LintProduct(m_Dir);
    // Must end the test when the count is wrong, because the next line takes the first element.
    ASSERT_EQ(report.findings.size(), 1u) << Describe(report);
    const LintFinding& f = report.findings[0];
    EXPECT_EQ(f.file, fault.findingFile);
    EXPECT_EQ(f.line, fault.line);
    EXPECT_EQ(f.severity, fault.severity);
    // A part of the message is enough, so the rest of the wording may change without touching the
    // table.
    EXPECT_NE(f.message.find(fault.message), std::string::npos) << f.message;
    // The report's own count must agree with the severity: 1 for an error and 0 for a warning.
    EXPECT_EQ(report.errors, fault.severity == Severity::kError ? 1 : 0);
}

// The generator below names each test after its row instead of its index, so one case can be
// picked as Faults/LintFaultTest.GivesExactlyItsFinding/NoRoot, and new rows do not rename the
// others.
INSTANTIATE_TEST_SUITE_P(Faults, LintFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LintTest, TableWhoseLastLineHasNoLineFeed) {
    Files files = SoundProduct();
    // The table must be part of the sound product. For a missing name operator[] would add an
    // empty string, and size() - 2 would then wrap round to a huge number.
    std::string& table = files["LOCAL/DISAGREE.sch"];
    table.resize(table.size() - 2);  // the last entry's CR LF
    Write(files);
    LintReport report = LintProduct(m_Dir);
    // One finding: the table's fault, not a missing German text besides.
    ASSERT_EQ(report.findings.size(), 1u) << Describe(report);
    EXPECT_EQ(Plain(report.findings[0]),
              "LOCAL/DISAGREE.sch:5: warning: the last line has no line feed; the setup never "
              "reads it");
}

TEST_F(LintTest, MissingFolderAndEmptyProduct) {
    // Nothing has been written yet, so m_Dir does not exist, and that alone must be one error.
    LintReport missing = LintProduct(m_Dir);
    ASSERT_EQ(missing.findings.size(), 1u) << Describe(missing);
    EXPECT_EQ(missing.errors, 1);
    fs::create_directories(m_Dir / "FILESYS");
    LintReport empty = LintProduct(m_Dir);
    ASSERT_EQ(empty.findings.size(), 1u) << Describe(empty);
    EXPECT_EQ(Plain(empty.findings[0]),
              "SCRIPT:1: error: no script (*.xml); the setup will not start");
}

// A second document's section at its own file and line, and the order file
// deciding which document is the first.
TEST_F(LintTest, OrderFileDecidesTheFirstDocument) {
    Files files = SoundProduct();
    // Only setup.xml is listed here. languages.xml must be read all the same, which the finding in
    // it proves.
    files["SCRIPT/order.txt"] = "setup.xml\n";
    files["SCRIPT/languages.xml"] =
        "<OrvaneSetup>\n  <Languages Default=\"English\">\n"
        "    <Language Name=\"English\" ID=\"9\" SKUID=\"SKU_EN\" Tpye=\"x\"/>\n"
        "  </Languages>\n</OrvaneSetup>\n";
    Write(files);
    LintReport report = LintProduct(m_Dir);
    ASSERT_EQ(report.findings.size(), 1u) << Describe(report);
    EXPECT_EQ(report.findings[0].file, "SCRIPT/languages.xml");
    EXPECT_EQ(report.findings[0].line, 3);
}

// Severity follows the setup: what stops it (or ends it with an error box)
// is an error, what it skips or falls back from is a warning. Each case is
// one or more edits of the sound product and every finding it gives.
struct Edit {
    const char* file;
    const char* find;  // null: the file gets `replace` whole (null: deleted)
    const char* replace;
};

struct Expected {
    const char* file;
    int line;
    Severity severity;
    const char* message;  // a part of the message
};

// Unlike a FaultCase, a row here may need several edits and may give several findings, or none at
// all, as NamedPlaceholdersAreNoConversions does.
struct SeverityCase {
    const char* name;
    // Applied in this order to the same product, so a later edit searches the text that the
    // earlier ones left.
    std::vector<Edit> edits;
    // Must be the full list, as the number is compared too, but its order does not matter.
    std::vector<Expected> findings;
};

void PrintTo(const SeverityCase& c, std::ostream* os) {
    *os << c.name;
}

const SeverityCase kSeverities[] = {
    // The setup skips a candidate that gives no image and takes another.
    {"OneOfTwoBackgroundsMissing",
     {{"FILESYS/back.jpg", nullptr, nullptr}},
     {{"SCRIPT/setup.xml", 3, W,
       "background image \"back.jpg\" is not in FILESYS; the setup skips"}}},
    // No candidate loads: the fill colour is shown, the setup goes on.
    {"OnlyBackgroundMissing",
     {{"SCRIPT/setup.xml", "BackgroundImage=\"back.jpg\" ", ""},
      {"FILESYS/wide.jpg", nullptr, nullptr},
      {"FILESYS/back.jpg", nullptr, nullptr}},
     {{"SCRIPT/setup.xml", 6, W, "background image \"wide.jpg\" is not in FILESYS"},
      {"SCRIPT/setup.xml", 3, W, "no background image candidate loads; the setup shows the fill"}}},
    {"NoBackgroundDecodes",
     {{"FILESYS/wide.jpg", nullptr, "not a picture"}, {"FILESYS/back.jpg", nullptr, "GIF89a"}},
     {{"SCRIPT/setup.xml", 3, W, "\"back.jpg\" does not decode as a JPEG picture"},
      {"SCRIPT/setup.xml", 6, W, "\"wide.jpg\" does not decode as a JPEG picture"},
      {"SCRIPT/setup.xml", 3, W, "no background image candidate loads"}}},
    {"PageAndSlidePicturesMissing",
     {{"FILESYS/end.bmp", nullptr, nullptr}, {"SCREENSHOTS/shot1.bmp", nullptr, "BM"}},
     {{"SCRIPT/setup.xml", 4, W, "picture \"end.bmp\" is not in FILESYS; the page shows no"},
      {"SCREENSHOTS/shot1.bmp", 1, W, "the slide show skips it"}}},
    {"BrokenTableLineFallsBack",
     {{"LOCAL/NEXT.sch", "lang_german 2008-11-11 15:15:00 \"Text\"", "lang_german \xFF \"T\xFF\""}},
     {{"LOCAL/NEXT.sch", 5, W, "lacks its date and time"},
      {"LOCAL/NEXT.sch", 5, W, "the entry is not UTF-8 text"}}},
    // What stops the setup stays an error.
    {"PayloadMissingStops",
     {{"FILESYS/game.exe", nullptr, nullptr}},
     {{"SCRIPT/setup.xml", 16, E, "payload file \"game.exe\" is not in FILESYS"}}},
    {"PlatformUnreadableAsksEverywhere",
     {{"SCRIPT/setup.xml", "MinPlatformVersion=\"WINXP\"", "MinPlatformVersion=\"Seven\""}},
     {{"SCRIPT/setup.xml", 13, E, "\"Seven\" is not a platform version"}}},
    {"FileTypeExtensionFailsItsPass",
     {{"SCRIPT/setup.xml", "Extension=\".dsv\"", "Extension=\"dsv\""}},
     {{"SCRIPT/setup.xml", 28, E, "Extension \"dsv\" must begin with \".\""}}},
    // The program's values go in place of "%s" only.
    {"TextWithTwoValues",
     {{"LOCAL/INSTALL_FILEERROR.sch", "\"100%% %GAME_NAME% %s\"", "\"Datei %s fehlt (%s)\""}},
     {{"LOCAL/INSTALL_FILEERROR.sch", 5, E,
       "the \"German\" text of \"localID_INSTALL_FILEERROR\" has 2 \"%s\", but the program passes "
       "one value"}}},
    {"TextWithAnotherConversion",
     {{"LOCAL/README.sch", "\"Text %s\"", "\"%d: %s\""}},
     {{"LOCAL/README.sch", 4, E,
       "has \"%d\", which the program does not fill in (the program passes one value"}}},
    {"TextWithALonePercent",
     {{"LOCAL/INSTALL_CRCERROR.sch", "\"Text %s\"", "\"100% of %s\""}},
     {{"LOCAL/INSTALL_CRCERROR.sch", 4, E, "has \"% o\", which the program does not fill in"}}},
    {"TextThatTakesNoValueWithOne",
     {{"LOCAL/CANCEL.sch", "lang_german 2008-11-11 15:15:00 \"Text\"",
       "lang_german 2008-11-11 15:15:00 \"Abbrechen %s (100%)\""}},
     {{"LOCAL/CANCEL.sch", 5, E, "has one \"%s\", but the program passes no value"}}},
    {"TextWithoutItsValue",
     {{"LOCAL/INSTALL_OSERROR.sch", "\"100%% %GAME_NAME% %s\"", "\"Zu alt\""}},
     {{"LOCAL/INSTALL_OSERROR.sch", 5, W, "has no \"%s\", but the program passes one value"}}},
    // Placeholders and references are no conversions.
    {"NamedPlaceholdersAreNoConversions",
     {{"LOCAL/INSTALL_SSEERROR.sch", "\"Text %s\"",
       "\"%PATCH_NAME% %GAME_OR_PATCH_NAME% %VERSION% %var:install_path% %s\""}},
     {}},
};

class LintSeverityTest : public LintTest, public ::testing::WithParamInterface<SeverityCase> {};

// Checks the number of findings, then looks for each expected one, and at last checks what the
// command would make of the report in its two modes.
TEST_P(LintSeverityTest, GivesItsFindingsWithTheirSeverity) {
    const SeverityCase& c = GetParam();
    Files files = SoundProduct();
    for (const Edit& edit : c.edits)
        ASSERT_TRUE(ApplyEdit(files, edit.file, edit.find, edit.replace));
    Write(files);
    LintReport report = LintProduct(m_Dir);
    ASSERT_EQ(report.findings.size(), c.findings.size()) << Describe(report);
    int errors = 0;
    for (const Expected& e : c.findings) {
        // The comparison adds 1 for an error and 0 for a warning, which gives the total that
        // report.errors must reach.
        errors += e.severity == E;
        bool found = false;
        // File, line, severity and message part must all fit the same finding. Two findings may
        // share a line, as in BrokenTableLineFallsBack, where the message part tells them apart.
        for (const LintFinding& f : report.findings)
            found |= f.file == e.file && f.line == e.line && f.severity == e.severity &&
                     f.message.find(e.message) != std::string::npos;
        EXPECT_TRUE(found) << e.file << ":" << e.line << " " << e.message << "\n"
                           << Describe(report);
    }
    EXPECT_EQ(report.errors, errors);
    // With false, only errors make the run fail; with true, any finding does. A case with a single
    // warning, such as OneOfTwoBackgroundsMissing, passes the first and fails the second, and a
    // case without findings passes both.
    EXPECT_EQ(LintFails(report, false), errors > 0);
    EXPECT_EQ(LintFails(report, true), !c.findings.empty());
}

INSTANTIATE_TEST_SUITE_P(Severities, LintSeverityTest, ::testing::ValuesIn(kSeverities),
                         [](const ::testing::TestParamInfo<SeverityCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

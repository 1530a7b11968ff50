// The product key, the uninstall entry and the file types, read back from
// the real registry with their types and sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PlanTestSupport.h"
#include "install/InstallPlan.h"
#include "install/Registration.h"
#include "services/Registry.h"
#include "services/Win32Handles.h"
#include "services/WindowsVersion.h"
#include "vornXML/XMLTree.h"

namespace {

// When found is false the other fields mean nothing. number is filled only from a REG_DWORD of
// four bytes and text only from a REG_SZ, so a value of another type leaves them at 0 and empty.
struct RegValue {
    bool found = false;
    DWORD type = 0;
    DWORD bytes = 0;
    std::wstring text;
    DWORD number = 0;
};

// A null name reads the default value of the key. A missing key, a missing value and one too long
// for the buffer all come back as not found.
RegValue ReadValue(HKEY root, const std::wstring& key, const WCHAR* name) {
    RegValue v;
    win::RegKey k;
    if (k.Open(root, key.c_str()) != ERROR_SUCCESS) return v;
    // The buffer is zeroed and offered to the query two bytes short. Even a string of 4094 bytes
    // stored without a terminator is thus followed by a zero WCHAR and ends inside the buffer.
    BYTE data[4096] = {};
    DWORD bytes = sizeof data - 2;
    if (RegQueryValueExW(k, name, nullptr, &v.type, data, &bytes) != ERROR_SUCCESS) return v;
    v.found = true;
    v.bytes = bytes;
    if (v.type == REG_DWORD && bytes == 4) memcpy(&v.number, data, 4);
    if (v.type == REG_SZ) v.text = reinterpret_cast<const WCHAR*>(data);
    return v;
}

// Tells a missing key from one that exists without values, which ReadValue reports alike.
bool KeyExists(HKEY root, const std::wstring& key) {
    win::RegKey k;
    return k.Open(root, key.c_str()) == ERROR_SUCCESS;
}

// A REG_SZ of exactly this text, its terminating NUL counted in its size.
void ExpectString(HKEY root, const std::wstring& key, const WCHAR* name,
                  const std::wstring& expected) {
    RegValue v = ReadValue(root, key, name);
    ASSERT_TRUE(v.found) << Narrow(key) << " " << (name ? Narrow(name) : "(default)");
    EXPECT_EQ(v.type, DWORD(REG_SZ)) << Narrow(key);
    // "Saved game" has 10 characters, so 11 * 2 = 22 bytes are expected. A missing terminator
    // shows only here, since the text comparison reads up to the first NUL either way.
    EXPECT_EQ(v.bytes, DWORD((expected.size() + 1) * sizeof(WCHAR))) << Narrow(key);
    EXPECT_EQ(v.text, expected) << Narrow(key);
}

// Puts the given XML into the Install element of a fixed product script, makes that the current
// script and returns the named child, or null when the script does not parse. Changing the current
// script matters as much as the result, because the product's names are read from there.
const vorn::XMLTreeNode* Section(const std::string& install, const char* name) {
    vorn::XMLTreeNode* root = UseScript(
        R"(<OrvaneSetup><Version ProductName="Orvane Registration Test" ProductVersion="1.1"/>)"
        R"(<Install CompanyRegkey="Orvane Test Studio" ProductRegkey="Registration Test")"
        R"( UninstallExe="uninst.exe">)" +
        install + "</Install></OrvaneSetup>");
    return root ? root->FindNode((std::string("Install/") + name).c_str()) : nullptr;
}

// These two paths repeat the company, product key and product names in Section. If they drift
// apart, the tests read the wrong keys and TearDown leaves the real ones behind.
const std::wstring kProductKey = L"Software\\Orvane Test Studio\\Registration Test";
const std::wstring kUninstallKey = std::wstring(kUninstallKeyPath) + L"\\Orvane Registration Test";

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadTestProduct());
        // Called only to make the product script current; the result is not used.
        Section("", "Files");
        // The version is a global that the tests overwrite, so each one starts again from 1.1.
        g_ProductVersion = ParseProductVersion(L"1.1");
    }
    void TearDown() override {
        // Removes the whole company key, and with it the product key below.
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Orvane Test Studio");
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey.c_str());
    }
};

// A version found in the program replaces g_ProductVersion. When there is none to read, the call
// returns false and the version from the script has to stay.
TEST_F(RegistrationTest, VersionFromTheGameProgramElseFromTheScript) {
    std::wstring folder = MakeScratchFolder(L"registration-version");
    // A file that exists but has no version resource; the last row covers a file that is not there
    // at all.
    ASSERT_TRUE(WriteFileBytes(folder + L"\\plain.exe", "no resources here"));
    struct Case {
        std::wstring path;
        bool found;
        uint32_t version;  // after the call, from 1.1
    };
    // The major number sits in the upper 16 bits and the minor in the lower: 0x00010002 is 1.2.
    const std::vector<Case> cases = {
        {TestProgramFolder() + L"orvane_versioned_game.exe", true, 0x00010002},
        {folder + L"\\plain.exe", false, 0x00010001},
        {folder + L"\\missing.exe", false, 0x00010001},
    };
    for (const Case& c : cases) {
        // Reset for each row, or the 1.2 found by the first would still be there when the next two
        // expect 1.1.
        g_ProductVersion = ParseProductVersion(L"1.1");
        EXPECT_EQ(ReadFileVersion(c.path.c_str()), c.found) << Narrow(c.path);
        EXPECT_EQ(g_ProductVersion, c.version) << Narrow(c.path);
    }
}

TEST_F(RegistrationTest, ProductKeyAndUninstallEntryWithTypesAndSizes) {
    wcscpy(g_InstallPath, L"C:\\Program Files\\Orvane Test");
    struct Case {
        uint32_t version;
        // The registry form is packed more tightly than g_ProductVersion: major * 256 + minor, so
        // 1.2 is stored as 0x102.
        DWORD registered;
        const WCHAR* displayName;
    };
    // The second registration goes over the first.
    const std::vector<Case> cases = {
        {0x00010002, 0x102, L"Orvane Registration Test 1.2"},
        {0x00010001, 0x101, L"Orvane Registration Test 1.1"},
    };
    // Going from 1.2 down to 1.1 shows that an older version also replaces the values of a newer
    // one.
    for (const Case& c : cases) {
        g_ProductVersion = c.version;
        ASSERT_TRUE(RegisterProduct());
        RegValue version = ReadValue(HKEY_LOCAL_MACHINE, kProductKey, L"Version");
        ASSERT_TRUE(version.found);
        EXPECT_EQ(version.type, DWORD(REG_DWORD));
        EXPECT_EQ(version.bytes, 4u);
        EXPECT_EQ(version.number, c.registered);
        // Quoted, so that the space in the folder cannot start C:\Program.exe.
        ExpectString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString",
                     L"\"C:\\Program Files\\Orvane Test\\uninst.exe\"");
        ExpectString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName", c.displayName);
    }
}

// A value the pass must (text) or must not (null) leave behind.
struct Expected {
    HKEY root;
    std::wstring key;
    // Null stands for the default value of the key.
    const WCHAR* name;
    const WCHAR* text;
};

void CheckAll(const std::vector<Expected>& expected) {
    for (const Expected& e : expected) {
        // A null text asks only for the value to be absent; whether its key exists makes no
        // difference.
        if (e.text)
            ExpectString(e.root, e.key, e.name, e.text);
        else
            EXPECT_FALSE(ReadValue(e.root, e.key, e.name).found)
                << Narrow(e.key) << " " << (e.name ? Narrow(e.name) : "(default)");
    }
}

const std::wstring kHandlers = kPropertyHandlersKeyPath;
const std::wstring kShellEx = kThumbnailExtensionKey;

TEST_F(RegistrationTest, FileTypeTable) {
    // Must be set before the pass, as %var:install_path% in the entries expands to it.
    wcscpy(g_InstallPath, L"C:\\Games\\Orvane");
    // The third entry has no dot in its extension and the fourth no RegkeyName; these are the bad
    // ones. The lower-case filetype element must leave nothing in the registry either.
    const std::string xml = R"(<FileTypes>
        <FileType Extension=".orvsav1" Description="Saved game" RegkeyName="Orvane.Save1"
                  OpenCommand="%var:install_path%\game.exe" IconFile="%var:install_path%\game.exe"
                  IconID="101"/>
        <FileType Extension=".orvsav2" Description="Rich saved game" RegkeyName="Orvane.Save2"
                  OpenCommand="C:\g.exe" OpenArguments="&quot;%1&quot;" IconFile="C:\g.exe"
                  IconID="0" RichGameHeader="TRUE"/>
        <FileType Extension="orvsav3" Description="No dot" RegkeyName="Orvane.Save3"/>
        <FileType Extension=".orvsav4" Description="No class"/>
        <filetype Extension=".orvsav5" Description="Lower case" RegkeyName="Orvane.Save5"/>
        <FileType Extension=".orvsav6" Description="Plain" RegkeyName="Orvane.Save6"
                  RichGameHeader="yes"/>
    </FileTypes>)";
    // The default value of the extension names the class, and the description, icon and command
    // hang below that class. IconID 101 is written as ",-101", since the shell takes a negative
    // number as a resource id and not as a position. The &quot; entities arrive as real quotes
    // around %1.
    const std::vector<Expected> expected = {
        {HKEY_CLASSES_ROOT, L".orvsav1", nullptr, L"Orvane.Save1"},
        {HKEY_CLASSES_ROOT, L"Orvane.Save1", nullptr, L"Saved game"},
        {HKEY_CLASSES_ROOT, L"Orvane.Save1\\DefaultIcon", nullptr,
         L"C:\\Games\\Orvane\\game.exe,-101"},
        // Without OpenArguments the program is followed by one space.
        {HKEY_CLASSES_ROOT, L"Orvane.Save1\\Shell\\Open\\Command", nullptr,
         L"C:\\Games\\Orvane\\game.exe "},
        {HKEY_CLASSES_ROOT, L".orvsav1\\" + kShellEx, nullptr, nullptr},
        {HKEY_CLASSES_ROOT, L"Orvane.Save1", L"PreviewTitle", nullptr},
        {HKEY_LOCAL_MACHINE, kHandlers + L"\\.orvsav1", nullptr, nullptr},

        {HKEY_CLASSES_ROOT, L".orvsav2", nullptr, L"Orvane.Save2"},
        {HKEY_CLASSES_ROOT, L".orvsav2\\" + kShellEx, nullptr, kRichGameThumbnailHandler},
        {HKEY_CLASSES_ROOT, L"Orvane.Save2", L"PreviewTitle", kRichGamePreviewTitle},
        {HKEY_CLASSES_ROOT, L"Orvane.Save2", L"PreviewDetails", kRichGamePreviewDetails},
        {HKEY_LOCAL_MACHINE, kHandlers + L"\\.orvsav2", nullptr, kRichGamePropertyHandler},
        {HKEY_CLASSES_ROOT, L"Orvane.Save2\\Shell\\Open\\Command", nullptr, L"C:\\g.exe \"%1\""},
        // IconID 0 writes no icon.
        {HKEY_CLASSES_ROOT, L"Orvane.Save2\\DefaultIcon", nullptr, nullptr},

        {HKEY_CLASSES_ROOT, L"Orvane.Save3", nullptr, nullptr},
        {HKEY_CLASSES_ROOT, L"orvsav3", nullptr, nullptr},
        {HKEY_CLASSES_ROOT, L".orvsav4", nullptr, nullptr},
        {HKEY_CLASSES_ROOT, L".orvsav5", nullptr, nullptr},

        // A flag other than "true" is false.
        {HKEY_CLASSES_ROOT, L".orvsav6", nullptr, L"Orvane.Save6"},
        {HKEY_CLASSES_ROOT, L"Orvane.Save6", L"PreviewTitle", nullptr},
        {HKEY_LOCAL_MACHINE, kHandlers + L"\\.orvsav6", nullptr, nullptr},
    };
    // The bad entries fail the pass after the good ones are in; a second
    // pass writes the same values again.
    for (int run = 0; run < 2; ++run) {
        // The sixth entry stands after the bad ones and is still expected in the registry. A bad
        // entry therefore makes the result false but must not end the pass.
        EXPECT_FALSE(ProcessFileTypes(Section(xml, "FileTypes"))) << run;
        CheckAll(expected);
    }
    // This entry has no OpenCommand, so not even an empty Shell key may be made. CheckAll could
    // not see that, as it looks only at values.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Orvane.Save6\\Shell"));

    // A well-formed pass succeeds.
    EXPECT_TRUE(
        ProcessFileTypes(Section(R"(<FileTypes><FileType Extension=".orvsav1" Description="Again")"
                                 R"( RegkeyName="Orvane.Save1"/></FileTypes>)",
                                 "FileTypes")));
    // The description from the earlier passes, "Saved game", has to be replaced.
    ExpectString(HKEY_CLASSES_ROOT, L"Orvane.Save1", nullptr, L"Again");

    // TearDown clears only the product and uninstall keys, so the classes made here are removed by
    // the test itself.
    for (const WCHAR* key :
         {L".orvsav1", L".orvsav2", L".orvsav6", L"Orvane.Save1", L"Orvane.Save2", L"Orvane.Save6"})
        DeleteRegistryTree(HKEY_CLASSES_ROOT, key);
    // Only the rich type registers a property handler, and that lies under HKEY_LOCAL_MACHINE,
    // outside the class keys removed above.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, (kHandlers + L"\\.orvsav2").c_str());
}

}  // namespace

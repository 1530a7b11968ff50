// The pages in this process, on the real wizard host from template 102:
// the language page, the licence look-up, the path page's checks, the
// summary, the copy page's slide show and the finish page.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "LinkChecks.h"
#include "MessageBoxWatcher.h"
#include "UiDriver.h"
#include "WizardTestSupport.h"
#include "config/Archives.h"
#include "config/InstallPath.h"
#include "config/Languages.h"
#include "config/SetupScript.h"
#include "core/StartupChecks.h"
#include "image/Resample.h"
#include "core/WizardHost.h"
#include "install/InstallPlan.h"
#include "install/InstallThread.h"
#include "services/SystemLibrary.h"
#include "services/SpecialFolders.h"
#include "services/WindowsVersion.h"
#include "res/ResourceIds.h"
#include "vornXML/XMLTree.h"
#include "wizard/Pictures.h"
#include "wizard/Wizard.h"

namespace {

// Empties this thread's queue without waiting, so that posted messages and pending paints are
// handled before a test looks at the windows. Tests call it where a real program would be back in
// its message loop.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Takes the quit message off the queue and drops it. Left there, it would end the next
        // modal loop that this thread enters, such as a message box in a later test.
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A file system over bytes held by the test: the slide sets and the damaged
// pictures.
class TestFileSystem : public FILESYSTEM {
public:
    // OpenFile widens the name one char at a time, so names are plain ASCII.
    struct Entry {
        std::string name;
        std::string bytes;
    };
    explicit TestFileSystem(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    // The cursor is the whole search state: empty starts at the first entry, otherwise the search
    // resumes behind the entry it names. With a.bmp to d.bmp all matching and the cursor at
    // "b.bmp", i stops at 1, steps to 2 and "c.bmp" is written back. Names must therefore be
    // distinct, and the caller's buffer must hold the longest one. A cursor that names no entry
    // ends the search.
    bool FindFile(const char* pattern, char* cursor) override {
        size_t i = 0;
        if (cursor[0]) {
            while (i < entries_.size() && entries_[i].name != cursor) ++i;
            ++i;
        }
        for (; i < entries_.size(); ++i)
            if (MatchArchivePattern(pattern, entries_[i].name.c_str(),
                                    uint32_t(entries_[i].name.size()))) {
                strcpy(cursor, entries_[i].name.c_str());
                return true;
            }
        return false;
    }
    // Compares without regard to case and gives null for an unknown name. The returned file only
    // refers to the entry's bytes, so this file system must outlive each file it hands out; the
    // caller ends the file with Close.
    FSFILE* OpenFile(const FSWCHAR* name) override {
        for (const Entry& e : entries_)
            if (_wcsicmp(std::wstring(e.name.begin(), e.name.end()).c_str(), name) == 0)
                return new File(e.bytes);
        return nullptr;
    }
    // Nothing to free: the tests keep these objects as local variables, and deleting one here
    // would destroy it twice.
    void Release() override {}

private:
    class File final : public FSFILE {
    public:
        explicit File(const std::string& bytes) : bytes_(bytes) {}
        // Gives at most what is left, so a read across the end comes back short and the next one
        // returns 0. Because at_ moves only by the clamped count, it can't pass the size and the
        // subtraction can't wrap.
        uint32_t Read(void* buffer, uint32_t size) override {
            uint32_t n = uint32_t(std::min<size_t>(size, bytes_.size() - at_));
            memcpy(buffer, bytes_.data() + at_, n);
            at_ += n;
            return n;
        }
        uint32_t GetSize() override { return uint32_t(bytes_.size()); }
        // True once every byte has been read, which for an empty file is from the start.
        bool IsWhole() override { return at_ == bytes_.size(); }
        // The file was made with new in OpenFile and frees itself here, so the pointer is dead
        // after this call and Close may be called only once.
        void Close() override { delete this; }
        ~File() = default;

    private:
        const std::string& bytes_;
        size_t at_ = 0;
    };
    std::vector<Entry> entries_;
};

// The height serves as the slide's identity: the slide show test gives every slide a different one
// and tells from the frame's height which slide is showing.
std::string Slide(int height) {
    BmpSpec spec;
    spec.width = 160;
    spec.height = height;
    return MakeBmp(spec);
}

int Height(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return r.bottom - r.top;
}

LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

// Runs the pages through the program's own globals, such as the page table, the current page and
// the install path. SetUp gives each test a scratch folder with an installed game, the test opens
// the host with OpenHost, and TearDown closes it and puts the shared state back. The derived suite
// reuses all of this.
class PagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Once per process: the scaled pictures' suite shares this one's.
        static bool done = false;
        if (done) return;
        // Set before the asserts below, so a failed start is not attempted a second time by the
        // derived suite. A repeated run would also try to register the window class again.
        done = true;
        INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        // Shell links are COM objects, and the finish page test has one made and reads it back on
        // this thread.
        CoInitialize(nullptr);
        // Loading this library registers the rich edit window class. A dialog whose template holds
        // such a control can't be created before that.
        LoadSystemLibrary(L"riched32.dll");
        ASSERT_TRUE(MountArchives(GetModuleHandleW(nullptr)));
        ASSERT_TRUE(LoadLanguageList(GetScriptRoot()));
        g_hInstance = GetModuleHandleW(nullptr);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = MainProc;
        wc.hInstance = g_hInstance;
        wc.lpszClassName = L"OrvaneTestMain";
        RegisterClassW(&wc);
        g_MainWnd = CreateWindowExW(0, L"OrvaneTestMain", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1024,
                                    768, nullptr, nullptr, g_hInstance, nullptr);
        // Kept so that tests may point g_ScreenshotsFs at a local file system; SetUp and TearDown
        // both put the real one back.
        s_RealScreenshots = g_ScreenshotsFs;
    }

    void SetUp() override {
        base_ = MakeScratchFolder(L"pages");
        game_ = base_ + L"\\Game";
        CreateDirectoryW(game_.c_str(), nullptr);
        InstalledProduct product;
        product.installPath = game_.c_str();
        // With this product registered, the path page offers game_ as its folder, which is the
        // value the path test expects to find.
        SetInstalledProduct(product);
        GetCurrentDirectoryW(MAX_PATH, cwd_);
        // The tests write their licence files into base_, and the look-up finds them there because
        // it is the current directory.
        SetCurrentDirectoryW(base_.c_str());
        g_ScreenshotsFs = s_RealScreenshots;
    }
    void TearDown() override {
        // Order matters here. The host goes first, while the folders and file systems its pages
        // may use are still in place. The current directory is then moved out of base_, because
        // Windows won't remove a folder that is a process's current directory.
        CloseHost();
        SetCurrentDirectoryW(cwd_);
        RemoveInstalledProduct();
        RemoveTree(base_);
        g_ScreenshotsFs = s_RealScreenshots;
    }

    // The host as the setup driver makes it; false when the checks refused.
    bool OpenHost(bool seven, uint16_t language = 9) {
        // Language, page table, easy install and path are all set before the dialog is created,
        // because its initialisation runs inside CreateDialogParamW and shows the first page. A
        // test that wants the custom install clears g_EasyInstall after this call, which would
        // otherwise set it again.
        SetLanguage(language);
        if (seven)
            UseSevenPageTable();
        else
            UseSixPageTable();
        g_EasyInstall = true;
        g_InstallPath[0] = 0;
        host_ = CreateDialogParamW(g_hInstance, MAKEINTRESOURCEW(IDD_WIZARD_HOST), g_MainWnd,
                                   WizardHostProc, 0);
        g_WizardWnd = host_;
        // The handle is already stored in host_ at this point, so a window that was made although
        // setup was aborted is still destroyed by CloseHost.
        if (!host_ || g_SetupAborted) return false;
        ShowWindow(host_, SW_SHOW);
        Pump();
        return true;
    }
    // Closing the host asks the quit question; No lets it go.
    void CloseHost() {
        if (host_) {
            // The question is modal and holds this thread inside DestroyWindow, so the watcher
            // that answers it has to be running beforehand.
            MessageBoxWatcher watcher(GetCurrentProcessId());
            watcher.SetFallback(IDNO);
            DestroyWindow(host_);
            host_ = nullptr;
        }
        if (g_SetupMutex) CloseHandle(g_SetupMutex);
        // Clearing the handles makes CloseHost repeatable: some tests call it themselves between
        // cases, and TearDown then calls it once more.
        g_SetupMutex = nullptr;
        g_WizardWnd = nullptr;
        Pump();
    }
    // A negative g_CurrentPage means that no page is showing. The window is looked up on each
    // call, so a handle kept from before a page change must be fetched again.
    HWND Page() const { return g_CurrentPage >= 0 ? g_PageTable[g_CurrentPage].hwnd : nullptr; }
    HWND Button(int id) const { return GetDlgItem(host_, id); }
    // Sends the command straight to the host, as a click on that button would, and returns after
    // it has been handled. The button itself is not involved, so this works even where it is
    // disabled, and the host's own checks are what gets tested.
    void Command(int id) {
        SendMessageW(host_, WM_COMMAND, id, 0);
        Pump();
    }
    std::wstring Item(int id) const { return ui::Text(GetDlgItem(Page(), id)); }

    static FILESYSTEM* s_RealScreenshots;
    std::wstring base_, game_;
    WCHAR cwd_[MAX_PATH];
    HWND host_ = nullptr;
};
FILESYSTEM* PagesTest::s_RealScreenshots = nullptr;

TEST_F(PagesTest, TheLanguagePageListsEachLanguageInItsOwnWords) {
    ASSERT_TRUE(OpenHost(true));
    ASSERT_EQ(g_CurrentPage, 0);
    HWND combo = GetDlgItem(Page(), 1087);
    const std::vector<std::wstring> entries = {L"English", L"Deutsch", L"Fran\u00e7ais"};
    EXPECT_EQ(ui::ComboEntries(combo), entries);
    EXPECT_EQ(ui::ComboSelection(combo), 0);
    EXPECT_EQ(Item(1085), L"Select your language");
    EXPECT_TRUE(IsWindowEnabled(Button(1007)));
    EXPECT_GT(Height(GetDlgItem(Page(), 1094)), 0);

    // Each choice gives the list index to pick and what must follow from it: index 2 leads to
    // language 12 and French labels, index 1 to language 7 and German ones. Both differ from
    // English, which is selected at the start, so every step is a real change.
    struct Choice {
        int index;
        uint16_t language;
        const wchar_t* label;
        const wchar_t* next;
        const wchar_t* caption;
    } choices[] = {{2, 12, L"Choisissez la langue", L"Suivant", L"Installation de Wizard Game"},
                   {1, 7, L"Sprache w\u00e4hlen", L"Weiter", L"Wizard Game Installation"}};
    for (const Choice& c : choices) {
        // CB_SETCURSEL does not notify the parent, unlike a choice made by hand, so the next line
        // sends CBN_SELCHANGE itself.
        SendMessageW(combo, CB_SETCURSEL, c.index, 0);
        SendMessageW(Page(), WM_COMMAND, MAKEWPARAM(1087, CBN_SELCHANGE), LPARAM(combo));
        EXPECT_EQ(GetCurrentLanguageId(), c.language);
        EXPECT_EQ(Item(1085), c.label);
        EXPECT_EQ(ui::Text(Button(1007)), c.next);
        EXPECT_EQ(ui::Text(host_), c.caption);
        EXPECT_EQ(ui::Text(g_MainWnd), c.caption);
        // The list must not change with the language: each entry stays in its own words.
        EXPECT_EQ(ui::ComboEntries(combo), entries);
        EXPECT_TRUE(IsWindowEnabled(Button(1007)));
    }
}

TEST_F(PagesTest, TheLicenceIsLookedForInItsFourPlacesInOrder) {
    // UTF-16 texts on disc, with and without the byte order mark.
    auto utf16 = [](const std::wstring& text, bool mark) {
        std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
        // The length is passed explicitly because Latin letters in UTF-16 have a zero as their
        // second byte, where a plain C string would end. One wchar_t is two bytes on Windows.
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        return bytes;
    };
    // The fields disc and language set the scene; found, name and fromArchive are what the look-up
    // must report. In the first case the same name is on disc as well, and the archive has to win.
    struct Case {
        const char* what;
        uint16_t language;
        std::vector<std::pair<std::wstring, std::string>> disc;
        bool found;
        const wchar_t* name;
        bool fromArchive;
    } cases[] = {
        {"the archive's own",
         9,
         {{L"eula_English.txt", utf16(L"disc", true)}},
         true,
         L"eula_English.txt",
         true},
        {"an empty entry is passed over",
         7,
         {{L"eula_German.txt", utf16(L"Lizenz", false)}},
         true,
         L"eula_German.txt",
         false},
        {"the fallback from the disc",
         7,
         {{L"eula.txt", utf16(L"fallback", true)}},
         true,
         L"eula.txt",
         false},
        {"empty everywhere",
         7,
         {{L"eula_German.txt", ""}, {L"eula.txt", ""}},
         false,
         L"eula.txt",
         false},
        {"nothing", 12, {}, false, L"eula.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& file : c.disc) WriteFileBytes(base_ + L"\\" + file.first, file.second);
        SetLanguage(c.language);
        WCHAR name[kLicenseNameChars];
        // The size starts at a value other than 0 and fromArchive at the opposite of what is
        // expected, so a look-up that forgets to write one of them fails the checks.
        uint32_t size = 99;
        bool fromArchive = !c.fromArchive;
        EXPECT_EQ(FindLicenseFile(name, &size, &fromArchive), c.found);
        // Checked after a failed look-up too: the name is then the last place tried, eula.txt.
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(fromArchive, c.fromArchive);
        EXPECT_EQ(size != 0, c.found);
        // The next case must start with an empty disc. The eula_German.txt of the second case, for
        // example, would be found before the eula.txt that the third one is about.
        for (const auto& file : c.disc) DeleteFileW((base_ + L"\\" + file.first).c_str());
    }
}

TEST_F(PagesTest, TheLicencePageShowsTheTextWithoutItsMark) {
    struct Case {
        uint16_t language;
        bool mark;
    } cases[] = {{7, true}, {7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark ? "with mark" : "without");
        std::wstring text = L"Lizenzvertrag\r\nZweite Zeile";
        std::string bytes = c.mark ? std::string("\xFF\xFE", 2) : std::string();
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        WriteFileBytes(base_ + L"\\eula_German.txt", bytes);
        // In the six-page table the licence page comes first, so opening the host already loads
        // the file written above. That is why the file is written before each opening and the host
        // is closed again after each case.
        ASSERT_TRUE(OpenHost(false, c.language));
        ASSERT_EQ(g_CurrentPage, 0);
        std::wstring shown = Item(1041);
        // The word has 13 letters. A byte order mark left in front would push it along by one and
        // break the comparison.
        EXPECT_EQ(shown.substr(0, 13), L"Lizenzvertrag");
        // Searched for on its own, so the check does not depend on how the control returns line
        // breaks.
        EXPECT_NE(shown.find(L"Zweite Zeile"), std::wstring::npos);
        EXPECT_EQ(Item(1035), L"Ich stimme zu");
        CloseHost();
    }
}

// A licence longer than its control opens at its first line, where the
// reader starts; the control would otherwise be left scrolled to the end.
TEST_F(PagesTest, ALongLicenceOpensAtItsFirstLine) {
    std::wstring text;
    for (int line = 1; line <= 200; ++line) text += L"Absatz " + std::to_wstring(line) + L"\r\n";
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    WriteFileBytes(base_ + L"\\eula_German.txt", bytes);
    ASSERT_TRUE(OpenHost(false, 7));
    ASSERT_EQ(g_CurrentPage, 0);
    HWND control = GetDlgItem(Page(), 1041);
    // Makes sure that the long text really arrived; with only a few lines, the first one would be
    // visible whatever the page did.
    EXPECT_GT(SendMessageW(control, EM_GETLINECOUNT, 0, 0), 100);
    EXPECT_EQ(SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    CloseHost();
}

TEST_F(PagesTest, BackOnTheFirstAndNextOnTheLastPageChangeNothing) {
    ASSERT_TRUE(OpenHost(false));
    ASSERT_EQ(g_CurrentPage, 0);
    HWND first = Page();
    Command(1006);
    EXPECT_EQ(g_CurrentPage, 0);
    EXPECT_EQ(Page(), first);
    // Jumps straight to page 5, the last of the six, without passing the pages and checks in
    // between.
    ShowPage(host_, 5);
    Pump();
    ASSERT_EQ(g_CurrentPage, 5);
    HWND last = Page();
    Command(1007);
    EXPECT_EQ(g_CurrentPage, 5);
    EXPECT_EQ(Page(), last);
}

TEST_F(PagesTest, ThePathPageValidatesGoingForwardOnly) {
    g_InstallPath[0] = 0;
    ASSERT_TRUE(OpenHost(false));
    g_EasyInstall = false;
    ShowPage(host_, 1);  // information
    Command(1007);       // custom install: the path page follows
    ASSERT_EQ(g_CurrentPage, 2);
    EXPECT_EQ(Item(1000), game_);
    EXPECT_TRUE(IsWindowEnabled(Button(1007)));
    EXPECT_TRUE(IsWindowEnabled(Button(1006)));
    // One install type: no type label, no combo box.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Page(), 1098)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Page(), 1097)));
    // The picture sits 11 pixels from the right edge, at 9.
    RECT pageRect, picture;
    GetWindowRect(Page(), &pageRect);
    GetWindowRect(GetDlgItem(Page(), 1096), &picture);
    EXPECT_EQ(picture.right, pageRect.right - 11);
    EXPECT_EQ(picture.top - pageRect.top, 9);
    EXPECT_EQ(picture.right - picture.left, 100);

    // Has to exist before the command that brings up the box, since the box blocks this thread
    // until it is answered.
    MessageBoxWatcher watcher(GetCurrentProcessId());
    watcher.SetFallback(IDOK);
    // A folder that is not valid: the folder check speaks, the page stays.
    SetDlgItemTextW(Page(), 1000, L"x");
    Command(1007);
    // The page's leave hands the folder on before it is checked.
    EXPECT_STREQ(g_InstallPath, L"x");
    EXPECT_EQ(g_CurrentPage, 2);
    ASSERT_TRUE(watcher.WaitForBoxes(1));
    EXPECT_EQ(watcher.Seen()[0].text, L"\"x\" The folder is not valid.");
    // Going back asks nothing.
    Command(1006);
    EXPECT_EQ(g_CurrentPage, 1);
    // Leaves an unwanted box time to appear; counting at once could miss it.
    Sleep(200);
    EXPECT_EQ(watcher.Seen().size(), 1u);
    // A valid folder goes on to the summary, which shows it.
    Command(1007);
    ASSERT_EQ(g_CurrentPage, 2);
    SetDlgItemTextW(Page(), 1000, game_.c_str());
    Command(1007);
    EXPECT_EQ(g_CurrentPage, 3);
    EXPECT_EQ(Item(1069), game_);
    EXPECT_EQ(Item(1068), L"1 Mb");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Page(), 1062)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Page(), 1070)));
    // Still the one box from "x": the valid folder went through without a question.
    EXPECT_EQ(watcher.Seen().size(), 1u);
}

TEST_F(PagesTest, TheSummaryShowsTheCurrentTypeAndItsSize) {
    ASSERT_TRUE(OpenHost(false));
    // Two types with sizes of their own.
    std::string xml =
        "<OrvaneSetup><InstallTypes>"
        "<InstallType Name=\"Small\" Description=\"Small (%s MB)\" AddSize=\"41\"/>"
        "<InstallType Name=\"Large\" Description=\"Large (%s MB)\" AddSize=\"700\"/>"
        "</InstallTypes></OrvaneSetup>";
    vorn::XMLTree* tree = vorn::ParseXmlTree(xml.data(), uint32_t(xml.size()));
    ASSERT_NE(tree, nullptr);
    // Accepts both shapes of the parsed tree, with OrvaneSetup either below the root or as the
    // root itself.
    ASSERT_TRUE(LoadInstallTypes(tree->GetRoot()->FindChild("OrvaneSetup")
                                     ? tree->GetRoot()->FindChild("OrvaneSetup")
                                     : tree->GetRoot()));
    for (uint32_t type : {0u, 1u}) {
        SelectInstallType(type);
        ShowPage(host_, 3);
        // Built from the same function that the page may use, so this shows only that the two
        // agree. The check after the loop ties type 0 to the 41 written in the XML.
        std::wstring size = std::to_wstring(GetInstallTypeSizeMB(type)) + L" Mb";
        EXPECT_EQ(Item(1068), size);
        EXPECT_EQ(Item(1070), GetInstallTypeText(type));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(Page(), 1070)));
        // Leaves the summary so that the next turn enters it anew and it has to fill its fields
        // for the other type.
        ShowPage(host_, 1);
    }
    EXPECT_EQ(GetInstallTypeSizeMB(0), 41u);
    // The install types are shared by the whole process. Without reloading the real ones, later
    // tests would see Small and Large.
    LoadInstallTypes(GetScriptRoot());
}

TEST_F(PagesTest, TheSlideShowFollowsTheProgress) {
    std::vector<TestFileSystem::Entry> four = {
        {"a.bmp", Slide(100)}, {"b.bmp", Slide(102)}, {"c.bmp", Slide(104)}, {"d.bmp", Slide(106)}};
    TestFileSystem fourSlides(four), oneSlide({{"only.bmp", Slide(90)}}), noSlide({});
    struct Case {
        const char* what;
        FILESYSTEM* fs;
        int count;
        // With four slides, each covers 5000 / 4 = 1250 steps of the bar: 1249 still shows the
        // first slide and 1250 the second. At 5000 the division would give index 4, one past the
        // end, so the last slide has to stay.
        std::vector<std::pair<int, int>> positionHeight;  // height -1: no picture
    } cases[] = {
        {"four",
         &fourSlides,
         4,
         {{0, 100}, {1249, 100}, {1250, 102}, {2500, 104}, {3750, 106}, {5000, 106}}},
        {"one", &oneSlide, 1, {{0, 90}, {2500, 90}, {5000, 90}}},
        {"none", &noSlide, 0, {{0, -1}, {2500, -1}, {5000, -1}}},
    };
    ASSERT_TRUE(OpenHost(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_ScreenshotsFs = c.fs;
        // The install waits at its first report; the test moves the bar.
        PauseInstall();
        ShowPage(host_, 4);
        ASSERT_EQ(g_CurrentPage, 4);
        HWND picture = GetDlgItem(Page(), 1093), bar = GetDlgItem(Page(), 1013);
        // Only the case without slides compares against this height; there the control is never
        // resized. With slides, the first picture may already have changed it.
        const int templateHeight = Height(picture);
        for (const auto& step : c.positionHeight) {
            SendMessageW(Page(), WM_INSTALLPROGRESS, step.first, 0);
            EXPECT_EQ(ui::ProgressPosition(bar), step.first);
            int expected = step.second < 0 ? templateHeight : step.second;
            EXPECT_EQ(Height(picture), expected) << "at " << step.first;
            EXPECT_EQ(GetPropW(picture, L"hbitmap") != nullptr, step.second >= 0);
        }
        EXPECT_EQ(g_SlideCount, c.count);
        // Leaving the page mid-copy cancels and rolls back.
        ShowPage(host_, 1);
        EXPECT_EQ(g_CopyThread, nullptr);
        // The pause is lifted only after the page has been left and the copy thread is gone.
        // Lifted earlier, the install could send progress of its own and move the bar between two
        // steps.
        ResumeInstall();
    }
}

TEST_F(PagesTest, TheFinishPageKeepsReadmeAndStartApartAndMakesTheDesktopLink) {
    ASSERT_TRUE(OpenHost(false));
    ShowPage(host_, 5);
    ASSERT_EQ(g_CurrentPage, 5);
    HWND page = Page();
    HWND desktop = GetDlgItem(page, 1014), readme = GetDlgItem(page, 1039),
         start = GetDlgItem(page, 1040);
    // The desktop box starts set before Vista only.
    EXPECT_EQ(ui::IsChecked(desktop), !IsVistaOrLater());
    EXPECT_EQ(g_OptDesktopShortcut, !IsVistaOrLater());
    EXPECT_FALSE(ui::IsChecked(readme));
    EXPECT_TRUE(ui::IsChecked(start));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1042)));
    EXPECT_EQ(ui::Text(readme), L"Open readme.txt");
    EXPECT_TRUE(IsWindowEnabled(Button(1009)));
    EXPECT_FALSE(IsWindowEnabled(Button(1007)));
    RECT pageRect, picture;
    GetWindowRect(page, &pageRect);
    GetWindowRect(GetDlgItem(page, 1095), &picture);
    EXPECT_EQ(picture.right, pageRect.right - 6);
    EXPECT_EQ(picture.top - pageRect.top, 10);

    // The state expected after each click, building on the clicks before it. Readme and start
    // switch each other off, but a second click on start leaves both clear, so they are not radio
    // buttons. The desktop box changes only when it is clicked itself.
    struct Click {
        HWND box;
        bool desktop, readme, start;
    } clicks[] = {
        {readme, !IsVistaOrLater(), true, false}, {start, !IsVistaOrLater(), false, true},
        {start, !IsVistaOrLater(), false, false}, {readme, !IsVistaOrLater(), true, false},
        {desktop, IsVistaOrLater(), true, false}, {start, IsVistaOrLater(), false, true},
    };
    for (const Click& c : clicks) {
        SendMessageW(c.box, BM_CLICK, 0, 0);
        Pump();
        EXPECT_EQ(ui::IsChecked(desktop), c.desktop);
        EXPECT_EQ(ui::IsChecked(readme), c.readme);
        EXPECT_EQ(ui::IsChecked(start), c.start);
        EXPECT_EQ(g_OptDesktopShortcut, c.desktop);
        EXPECT_EQ(g_OptReadme, c.readme);
        EXPECT_EQ(g_OptStartGame, c.start);
    }
    // The fifth click flipped the desktop box, which leaves it clear on systems before Vista. It
    // is set here so that the rest of the test runs alike on every system.
    if (!g_OptDesktopShortcut) {
        SendMessageW(desktop, BM_CLICK, 0, 0);
        Pump();
    }
    ASSERT_TRUE(g_OptDesktopShortcut);
    WCHAR folder[MAX_PATH];
    ASSERT_TRUE(GetDesktopFolder(folder, MAX_PATH));
    const std::wstring link = std::wstring(folder) + L"\\Wizard Game.lnk";
    // Removes a link left by an earlier run; otherwise the check for its existence could pass
    // without the finish page having made one.
    DeleteFileW(link.c_str());
    Command(1009);
    EXPECT_NE(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ExpectLinkField(link, "path", game_ + L"\\game.exe"));
    EXPECT_TRUE(ExpectLinkField(link, "workdir", game_));
    EXPECT_TRUE(g_OptStartGame);  // what the setup driver reads after its loop
}

TEST_F(PagesTest, PictureControlsOwnOneCheckedBitmap) {
    // The control starts at 33 by 44, a size none of the pictures has, so a matching size later
    // must come from the picture.
    HWND control = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 33, 44,
                                   g_MainWnd, nullptr, g_hInstance, nullptr);
    ASSERT_NE(control, nullptr);
    const LONG_PTR original = GetWindowLongPtrW(control, GWLP_WNDPROC);
    auto file = [](const std::string& bytes) { return TestFileSystem::Entry{"p.bmp", bytes}; };
    // The file is closed and its bytes are gone as soon as this returns. Whatever the control
    // paints afterwards must be its own copy.
    auto show = [&](const std::string& bytes) {
        TestFileSystem fs({file(bytes)});
        FSFILE* f = fs.OpenFile(L"p.bmp");
        SetPictureBitmap(control, f);
        f->Close();
    };
    auto size = [&] {
        RECT r;
        GetWindowRect(control, &r);
        return std::make_pair(int(r.right - r.left), int(r.bottom - r.top));
    };

    BmpSpec first;
    first.width = 20;
    first.height = 10;
    show(MakeBmp(first));
    HBITMAP firstBitmap = static_cast<HBITMAP>(GetPropW(control, L"hbitmap"));
    ASSERT_NE(firstBitmap, nullptr);
    EXPECT_EQ(size(), std::make_pair(20, 10));
    EXPECT_EQ(GetWindowLongPtrW(control, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(PictureWndProc));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(GetPropW(control, L"oldwndproc")), original);

    BmpSpec topDown;
    topDown.width = 30;
    topDown.height = -12;
    show(MakeBmp(topDown));
    EXPECT_EQ(size(), std::make_pair(30, 12));
    BITMAP gone;
    // GetObjectW returns 0 for a handle that no longer exists, which shows that the control freed
    // the old bitmap when it took the new one.
    EXPECT_EQ(GetObjectW(firstBitmap, sizeof gone, &gone), 0) << "the first bitmap was deleted";
    // Subclassed once: the saved procedure is still the static's own.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(GetPropW(control, L"oldwndproc")), original);
    UpdateWindow(control);

    // A picture of 20 by 10 at 24 bits has rows of 60 bytes, so the file is 54 + 600 = 654 bytes
    // long. Each damaged copy changes one thing about it: the offset becomes 662, or the file is
    // cut to 651 bytes.
    std::string good = MakeBmp(first);
    std::vector<std::pair<const char*, std::string>> damaged;
    std::string s = good;
    s[1] = 'X';
    damaged.push_back({"bad signature", s});
    s = good;
    PutU32(s, 10, uint32_t(s.size() + 8));
    damaged.push_back({"offset past the end", s});
    damaged.push_back({"rows past the end", good.substr(0, good.size() - 3)});
    s = good;
    // Bytes 18 and 22 hold width and height. Multiplied together, these two no longer fit in 32
    // bits, so a size check done in 32-bit arithmetic could wrap round to a small number and let
    // the file through.
    PutU32(s, 18, 0x7FFFFFFF);
    PutU32(s, 22, 0x7FFFFFFF);
    damaged.push_back({"huge sizes", s});
    damaged.push_back({"empty", ""});
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.first);
        show(MakeBmp(first));  // a picture to lose
        std::pair<int, int> before = size();
        show(d.second);
        EXPECT_EQ(GetPropW(control, L"hbitmap"), nullptr);
        // A refused file takes the old bitmap away but leaves the frame at the size it had.
        EXPECT_EQ(size(), before);
        InvalidateRect(control, nullptr, TRUE);
        UpdateWindow(control);  // paints as a plain static, no crash
    }
    // No file at all is treated like a damaged one: the picture is dropped.
    SetPictureBitmap(control, nullptr);
    EXPECT_EQ(GetPropW(control, L"hbitmap"), nullptr);
    DestroyWindow(control);
}

// What the shell's folder browser shows: its tree, walked from this
// process's other thread while the browser is modal on the test's thread.
struct BrowseChoice {
    std::wstring itemPrefix;  // the text of the item to pick holds it
    std::wstring picked;      // the item actually picked, for the message
    bool found = false;
};

std::wstring g_SeenItems;  // for the message when nothing matched

// The tree writes into the local buffer, which works across threads because both belong to this
// process. Text beyond 259 characters is cut off.
std::wstring TreeText(HWND tree, HTREEITEM item) {
    WCHAR text[260] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

// Depth-first, expanding as it goes, two levels deep.
HTREEITEM FindTreeItem(HWND tree, HTREEITEM first, const std::wstring& prefix, int depth,
                       std::wstring* text) {
    for (HTREEITEM item = first; item;
         item = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        std::wstring t = TreeText(tree, item);
        g_SeenItems += L"[" + t + L"]";
        // Matches anywhere in the text, not only at its start: "(C:)" usually stands behind the
        // drive's label.
        if (t.find(prefix) != std::wstring::npos) {
            *text = t;
            return item;
        }
        if (depth > 0) {
            // The browser adds the entries of a branch when it is opened, so the children can be
            // asked for only after this. Starting with depth 2, the top level and its children are
            // expanded, while grandchildren are compared but not opened.
            SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
            HTREEITEM child = reinterpret_cast<HTREEITEM>(
                SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
            if (HTREEITEM found = FindTreeItem(tree, child, prefix, depth - 1, text)) return found;
        }
    }
    return nullptr;
}

// Runs on a thread of its own, because the test's thread is held by the modal browser. It waits up
// to ten seconds for the dialog, picks the wanted item and reports through the BrowseChoice, which
// the test reads after this thread has ended.
DWORD WINAPI AnswerBrowser(LPVOID param) {
    BrowseChoice* choice = static_cast<BrowseChoice*>(param);
    HWND dialog = nullptr, tree = nullptr;
    ui::WaitUntil(
        [&] {
            // The class #32770 is shared by all standard dialogs, so the tree inside is what tells
            // the browser from the others.
            for (HWND top : ui::TopWindows(GetCurrentProcessId()))
                if (ui::ClassName(top) == L"#32770" &&
                    (tree = ui::FindControl(top, -1, L"SysTreeView32")) != nullptr) {
                    dialog = top;
                    return true;
                }
            return false;
        },
        10000);
    if (!dialog) return 0;
    Sleep(300);  // the tree fills itself after it is shown
    HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    HTREEITEM item = FindTreeItem(tree, root, choice->itemPrefix, 2, &choice->picked);
    if (item) {
        choice->found = true;
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        Sleep(100);
        // Posted rather than sent, so this thread can finish without waiting for the dialog to
        // close.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
        // The browser has to be closed even when nothing matched, or the test's thread would stay
        // in its modal loop.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

TEST_F(PagesTest, BrowseTakesADriveRootAndRefusesAFolderWithoutPath) {
    ASSERT_TRUE(OpenHost(false));
    g_EasyInstall = false;
    ShowPage(host_, 2);
    ASSERT_EQ(g_CurrentPage, 2);
    struct Case {
        const char* what;
        std::wstring item;
        std::wstring edit;  // what the edit holds afterwards
    } cases[] = {
        {"a drive root", L"(C:)", L"C:\\Wizard Game"},
        {"a folder of the shell's own", L"My Computer", L"C:\\Wizard Game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowseChoice choice;
        choice.itemPrefix = c.item;
        // Started before the click, which does not return until the browser has been closed.
        HANDLE helper = CreateThread(nullptr, 0, AnswerBrowser, &choice, 0, nullptr);
        SendMessageW(Page(), WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0);
        // The choice lives on this stack and is written by the helper, so it is read only after
        // this wait, which is longer than the helper's own search for the dialog.
        WaitForSingleObject(helper, 15000);
        CloseHandle(helper);
        Pump();
        ASSERT_TRUE(choice.found) << "no such item among " << Narrow(g_SeenItems);
        EXPECT_EQ(Item(1000), c.edit) << Narrow(choice.picked);
        // Going back hands the folder on, and a new visit shows it again.
        Command(1006);
        EXPECT_STREQ(g_InstallPath, c.edit.c_str());
        ShowPage(host_, 2);
        Pump();
        ASSERT_EQ(g_CurrentPage, 2);
        EXPECT_EQ(Item(1000), c.edit);
    }
}

}  // namespace

// The pictures at the screen's scale. Registered once per pixels-per-inch
// setting, each in a prefix and on a display of its own (ORVANE_DPI names
// the setting the prefix was given); skipped in the runs without one, where
// other programs' windows may lie over the page.
class ScaledPicturesTest : public PagesTest {
protected:
    // The screen's pixels under the window's client area, 0xRRGGBB.
    static std::vector<uint32_t> ScreenPixels(HWND window, int* width, int* height) {
        // Reads the screen instead of asking the window to paint, so the result is what a user
        // would see, including anything that lies on top.
        RECT r = ui::ClientRectOnScreen(window);
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        std::vector<uint32_t> pixels(size_t(*width) * *height);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = *width;
        // A negative height asks for rows from the top down, so that pixel (x, y) is at y * width
        // + x.
        info.bmiHeader.biHeight = -*height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        void* bits = nullptr;
        HBITMAP shot = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ before = SelectObject(memory, shot);
        BitBlt(memory, 0, 0, *width, *height, screen, r.left, r.top, SRCCOPY);
        // GDI may hold drawing calls back in a batch; the bits may be read directly only after a
        // flush.
        GdiFlush();
        if (bits) memcpy(pixels.data(), bits, pixels.size() * 4);
        SelectObject(memory, before);
        DeleteObject(shot);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        // The top byte is no colour and its value isn't defined here, so it is cleared before
        // comparing.
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }

    // A BMP file's pixels as the picture control reads them (24-bit
    // bottom-up files only: the sample's pictures), 0xFFRRGGBB top down.
    static std::vector<uint32_t> FilePixels(const std::string& bmp, int* width, int* height) {
        // Puts a little-endian number together byte by byte. The step through uint8_t matters
        // where char is signed: a byte of 0x80 or more would otherwise set all the higher bits.
        auto u32 = [&](size_t at) {
            return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
                   uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
        };
        *width = int(u32(18));
        *height = int(u32(22));
        // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes up
        // 16.
        const size_t offset = u32(10), stride = (size_t(*width) * 3 + 3) / 4 * 4;
        std::vector<uint32_t> pixels(size_t(*width) * *height);
        for (int y = 0; y < *height; ++y)
            for (int x = 0; x < *width; ++x) {
                // The file stores its bottom row first, so row y from the top is row height - 1 -
                // y in the file. Each pixel is blue, green, red.
                const uint8_t* p = reinterpret_cast<const uint8_t*>(bmp.data()) + offset +
                                   (*height - 1 - y) * stride + x * 3;
                pixels[size_t(y) * *width + x] = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
            }
        return pixels;
    }

    // Each pixel from the source pixel under it: what a coarse stretch draws.
    static std::vector<uint32_t> Blocky(const std::vector<uint32_t>& src, int sw, int sh, int dw,
                                        int dh) {
        // Plain integer division picks the source pixel: stretching 4 pixels to 6 uses columns 0,
        // 0, 1, 2, 2, 3, so some are repeated.
        std::vector<uint32_t> out(size_t(dw) * dh);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                out[size_t(y) * dw + x] = src[size_t(y * sh / dh) * sw + x * sw / dw] & 0xFFFFFF;
        return out;
    }

    // The picture on screen against the resampler's output for the file at
    // the setting's scale, and against a coarse stretch of it.
    void ExpectDrawnAtScale(HWND picture, const std::string& bmp, const std::string& what) {
        SCOPED_TRACE(what);
        int sw = 0, sh = 0;
        std::vector<uint32_t> src = FilePixels(bmp, &sw, &sh);
        // 96 pixels per inch is the unscaled size. At 120, a picture 100 pixels wide must become
        // 125, and MulDiv rounds to the nearest pixel.
        const int dw = MulDiv(sw, dpi_, 96), dh = MulDiv(sh, dpi_, 96);
        RECT frame;
        GetClientRect(picture, &frame);
        EXPECT_EQ(frame.right, dw);
        EXPECT_EQ(frame.bottom, dh);

        // RDW_UPDATENOW paints the host and its children before returning, so the screen is
        // current when it is read.
        RedrawWindow(host_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        int w = 0, h = 0;
        std::vector<uint32_t> shown = ScreenPixels(picture, &w, &h);
        // Fatal, because the loop below uses one index for all three images and would run past the
        // end if the sizes differed.
        ASSERT_EQ(w, dw);
        ASSERT_EQ(h, dh);
        std::vector<uint32_t> expected(size_t(dw) * dh);
        ASSERT_TRUE(ResampleImage(expected.data(), dw, dh, dw * 4, src.data(), sw, sh, sw * 4));
        const std::vector<uint32_t> blocky = Blocky(src, sw, sh, dw, dh);
        size_t differs = 0, blockyDiffers = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            differs += shown[i] != (expected[i] & 0xFFFFFF);
            blockyDiffers += shown[i] != blocky[i];
        }
        // Every pixel of the frame is the resampler's, the edges included.
        EXPECT_EQ(differs, 0u) << "of " << shown.size();
        // A coarse stretch would repeat pixels; the picture's scenes have
        // enough detail for most of its pixels to tell the two apart.
        if (dpi_ != 96) {
            // Left out at 96, where nothing is scaled and the coarse stretch is simply the source
            // picture.
            EXPECT_GT(blockyDiffers, shown.size() / 4);
        }
    }

    // The host, saved beside the test program for a person to look at.
    void SaveShot(const std::string& name) {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels = ScreenPixels(host_, &w, &h);
        std::string bmp(54 + pixels.size() * 4, '\0');
        bmp[0] = 'B';
        bmp[1] = 'M';
        // Seven 32-bit fields from byte 2 on: file size, reserved, offset of the pixels, header
        // size, width, negative height for top-down rows, and one plane in the low half with 32
        // bits per pixel in the high half. The zeros left after them mean uncompressed.
        const uint32_t fields[] = {uint32_t(bmp.size()), 0, 54, 40, uint32_t(w), uint32_t(-h),
                                   1 | 32 << 16};
        memcpy(&bmp[2], fields, sizeof fields);
        memcpy(&bmp[54], pixels.data(), pixels.size() * 4);
        WCHAR exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring folder(exe);
        folder = folder.substr(0, folder.find_last_of(L'\\')) + L"\\shots";
        // Fails without harm when the folder is already there; a folder that really can't be made
        // shows up when the file is written.
        CreateDirectoryW(folder.c_str(), nullptr);
        std::wstring file = folder + L"\\dpi-" + std::to_wstring(dpi_) + L"-" +
                            std::wstring(name.begin(), name.end()) + L".bmp";
        EXPECT_TRUE(WriteFileBytes(file, bmp));
    }

    void SetUp() override {
        const char* setting = getenv("ORVANE_DPI");
        // Skipping returns before the base SetUp and leaves set_ false, which is how TearDown,
        // still called after a skip, knows that there is nothing to undo.
        if (!setting) GTEST_SKIP() << "runs in a prefix of its own with ORVANE_DPI set";
        dpi_ = atoi(setting);
        PagesTest::SetUp();
        set_ = true;
    }
    // A skipped test made no scratch folder, and must not remove one.
    void TearDown() override {
        if (set_) PagesTest::TearDown();
    }

    static std::string SampleFile(const char* name) {
        // Widens the sample folder's path one char at a time, so it has to be plain ASCII.
        return ReadFileBytes(L"Z:" + std::wstring(ORVANE_SAMPLE_PRODUCT, ORVANE_SAMPLE_PRODUCT +
                                                                            strlen(ORVANE_SAMPLE_PRODUCT)) +
                             L"\\" + std::wstring(name, name + strlen(name)));
    }

    int dpi_ = 96;
    bool set_ = false;
};

TEST_F(ScaledPicturesTest, ThePathAndCopyPicturesFillTheirFramesResampled) {
    // What the program sees of the prefix's setting (LogPixels).
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), dpi_);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(OpenHost(false));
    using DpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up at run time because older systems don't export GetDpiForWindow; linked directly,
    // the program would not start there. Without it this check is left out.
    auto dpiForWindow = reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow) {
        EXPECT_EQ(int(dpiForWindow(host_)), dpi_);
    }

    const std::string path = SampleFile("FILESYS\\path.bmp");
    const std::string slide = SampleFile("SCREENSHOTS\\slide1.bmp");
    // Stops here if a sample is missing or cut short, before FilePixels reads its header and rows
    // without checking the length.
    ASSERT_GT(path.size(), 1000u);
    ASSERT_GT(slide.size(), 1000u);
    FILESYSTEM* realFiles = g_FileSysFs;
    TestFileSystem pathFiles({{"path.bmp", path}}), slides({{"slide1.bmp", slide}});

    g_FileSysFs = &pathFiles;
    ShowPage(host_, 2);
    // Restored straight after the page has opened its picture and before the next assert. A failed
    // assert leaves the function, and the global would then point at a destroyed local.
    g_FileSysFs = realFiles;
    ASSERT_EQ(g_CurrentPage, 2);
    HWND picture = GetDlgItem(Page(), IDC_PATH_PICTURE);
    // The page keeps its shape: the margin to the right scales too.
    RECT pageRect, pictureRect;
    GetWindowRect(Page(), &pageRect);
    GetWindowRect(picture, &pictureRect);
    // The margin of 11 pixels grows with the setting: at 120 it is 13.75, rounded to 14.
    EXPECT_EQ(pageRect.right - pictureRect.right, MulDiv(11, dpi_, 96));
    ExpectDrawnAtScale(picture, path, "path page");
    SaveShot("path");

    // Not restored in this test, because TearDown puts the real screenshots back.
    g_ScreenshotsFs = &slides;
    PauseInstall();
    ShowPage(host_, 4);
    ASSERT_EQ(g_CurrentPage, 4);
    ExpectDrawnAtScale(GetDlgItem(Page(), IDC_COPY_PICTURE), slide, "copy page");
    SaveShot("copy");
    // Leaves the copy page while the local slides still exist, and before the install is let go.
    ShowPage(host_, 1);
    ResumeInstall();
}

/*
 * Drives the real setup program through its windows as a user would. PrepareMachine first clears
 * what an earlier journey left and builds the wanted folders, registry values and disc; a SetupRun
 * then starts a private copy of the setup, finds its windows by process id, and presses its
 * buttons page by page. Waits are polls with a time limit, and a missing window comes back as null
 * or false for the test to judge. Message boxes answered on the way are collected in boxes_, and
 * the destructor ends a setup still running and removes its copy.
 */
#include "Journey.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <vector>

#include "HostSide.h"
#include "MachineState.h"
#include "UiDriver.h"
#include "core/SetupDriver.h"
#include "res/ResourceIds.h"

namespace sample {
// The build gives the Unix paths of the sample product.
std::wstring SetupExe() {
    return DosPath(ORVANE_JOURNEY_SETUP);
}
std::wstring InstalledDir() {
    return DosPath(ORVANE_JOURNEY_INSTALLED);
}
std::wstring DiscDir() {
    return DosPath(ORVANE_JOURNEY_DISC);
}
std::wstring FilesysDir() {
    return DosPath(ORVANE_JOURNEY_FILESYS);
}
std::wstring MusicHashes() {
    return DosPath(ORVANE_JOURNEY_MUSIC_HASHES);
}
std::wstring GameNew() {
    return DosPath(ORVANE_JOURNEY_GAME_NEW);
}
std::wstring GameOld() {
    return DosPath(ORVANE_JOURNEY_GAME_OLD);
}

const wchar_t kInstallFolder[] = L"C:\\Program Files\\Kestrel Forge\\Ember Isle";
const wchar_t kProductKey[] = L"Software\\Kestrel Forge\\Ember Isle";
const wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ember Isle";
const wchar_t kMediaCenterKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Media Center";
const wchar_t kDiscFolder[] = L"C:\\journey-disc";
}  // namespace sample

namespace {

// A screenshot of a drawn screen is larger than this; an undrawn one is a
// few hundred bytes.
constexpr size_t kShownShotBytes = 10000;

// Goes on after a failed entry and reports the failure at the end: the copy stands before "&& ok",
// so it is tried even when ok is already false. Files already in the target are overwritten.
bool CopyFolderTree(const std::wstring& from, const std::wstring& to) {
    if (!MakeFolderTree(to)) return false;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        std::wstring name = fd.cFileName;
        // Following these two entries would copy the folder into itself without end.
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyFolderTree(from + L"\\" + name, to + L"\\" + name) && ok;
        else
            ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return ok;
}

// Tells a message box from the setup's own dialogs, which share the window class #32770. It only
// ever writes true, so the caller must start its flag at false; returning FALSE ends the
// enumeration at the first match.
BOOL CALLBACK HasMessageText(HWND child, LPARAM param) {
    // Message boxes give their text control this id on Windows and on Wine.
    if (GetDlgCtrlID(child) == 0xFFFF) {
        *reinterpret_cast<bool*>(param) = true;
        return FALSE;
    }
    return TRUE;
}

std::wstring SpecialFolder(int csidl) {
    WCHAR path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path))) return std::wstring();
    return path;
}

}  // namespace

// The shared Programs folder comes first, and the user's own is taken only when the shared one
// cannot be found. PrepareMachine clears both.
std::wstring ProgramsFolder() {
    std::wstring common = SpecialFolder(CSIDL_COMMON_PROGRAMS);
    return common.empty() ? SpecialFolder(CSIDL_PROGRAMS) : common;
}

// Cleans first and builds afterwards, stopping at the first step that fails. The returns use the
// comma operator: the reason is stored in *why and the result is false, so why must not be null.
bool PrepareMachine(const Machine& machine, std::string* why) {
    using namespace sample;
    // Whatever an earlier run left: the folders, the links, the keys.
    RemoveFolderTree(L"C:\\Program Files\\Kestrel Forge");
    for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
        std::wstring f = SpecialFolder(csidl);
        if (!f.empty()) RemoveFolderTree(f + L"\\Kestrel Forge");
    }
    for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}) {
        std::wstring f = SpecialFolder(csidl);
        if (!f.empty()) DeleteFileW((f + L"\\Ember Isle.lnk").c_str());
    }
    for (const wchar_t* key :
         {L"Software\\Kestrel Forge", kUninstallKey, kMediaCenterKey, L"Software\\Classes\\.emsave",
          L"Software\\Classes\\EmberIsle.SaveGame",
          L"Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\."
          L"emsave"}) {
        // A leftover key could make the setup take this machine for one in another state, so
        // preparation ends here.
        if (!DeleteRegTree(HKEY_LOCAL_MACHINE, key)) return *why = "a key stays", false;
    }
    // The default folder already went with its parent above; only a folder elsewhere needs its own
    // removal.
    if (machine.installFolder != std::wstring(kInstallFolder))
        RemoveFolderTree(machine.installFolder);
    if (!CopyFolderTree(InstalledDir(), machine.installFolder))
        return *why = "cannot copy the installed game", false;
    // The game's files are copied in either case; only the registry values depend on this flag. A
    // null sku or a zero language leaves that value out.
    if (machine.installed) {
        bool ok =
            WriteRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", machine.installFolder);
        if (machine.withVersion)
            ok = WriteRegDword(HKEY_LOCAL_MACHINE, kProductKey, L"Version", machine.version) && ok;
        if (machine.sku)
            ok = WriteRegString(HKEY_LOCAL_MACHINE, kProductKey, L"SKUType", machine.sku) && ok;
        if (machine.language)
            ok =
                WriteRegDword(HKEY_LOCAL_MACHINE, kProductKey, L"Language", machine.language) && ok;
        if (!ok) return *why = "cannot write the product key", false;
    }
    if (machine.mediaCenter &&
        !WriteRegString(HKEY_LOCAL_MACHINE, kMediaCenterKey, L"Ident", L"5.0"))
        return *why = "cannot write the Media Center key", false;

    // Windows shows Japanese texts through the font links of its dialog
    // font; Wine's defaults name font files that Debian lacks, so the link
    // goes to the Japanese font the machine has. Only where Japanese is
    // shown: Wine then draws the Latin letters with that font too.
    bool japanese =
        machine.language == 17 || PRIMARYLANGID(GetUserDefaultLangID()) == LANG_JAPANESE;
    HKEY links;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink", 0,
                        nullptr, 0, KEY_WRITE, nullptr, &links, nullptr) == ERROR_SUCCESS) {
        // The written \0 and the literal's own terminator make the two nulls that end a
        // REG_MULTI_SZ list, and sizeof counts both.
        static const wchar_t kLink[] = L"ipag.ttf,IPAGothic\0";
        if (japanese)
            RegSetValueExW(links, L"Tahoma", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kLink),
                           sizeof(kLink));
        else
            RegDeleteValueW(links, L"Tahoma");
        RegCloseKey(links);
    }

    // The disc is copied afresh each time, so a volume removed for an earlier journey is back.
    RemoveFolderTree(kDiscFolder);
    if (!CopyFolderTree(DiscDir(), kDiscFolder)) return *why = "cannot copy the disc", false;
    // The named volume must exist in Data\Music: deleting a file that is not there fails, and so
    // does the preparation.
    if (machine.missingVolume &&
        !DeleteFileW(
            (std::wstring(kDiscFolder) + L"\\Data\\Music\\" + machine.missingVolume).c_str()))
        return *why = "cannot remove the volume", false;
    return true;
}

// Becomes part of file names, so separators and blanks are replaced: the parameterised test
// Langs/Copy.Runs/3 gives Langs_Copy.Runs_3. Outside a running test it is "journey".
std::string CurrentTestTag() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = info ? std::string(info->test_suite_name()) + "." + info->name() : "journey";
    for (char& c : tag)
        if (c == '/' || c == '\\' || c == ' ') c = '_';
    return tag;
}

namespace {

// The screen at the first failure of each test, while its windows are up,
// so that a failing journey can be seen.
class ShotAtFirstFailure : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { taken_ = false; }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        // Later failures in the same test often follow from the first, so they take no further
        // picture.
        if (!result.failed() || taken_) return;
        taken_ = true;
        SaveScreenshot(CurrentTestTag() + "-failed-line-" + std::to_string(result.line_number()));
    }
    bool taken_ = false;
};

// The variable exists for its initialiser, which adds the listener before main runs. The test
// framework then owns the listener and deletes it.
const bool kShotListenerAdded = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ShotAtFirstFailure);
    return true;
}();

}  // namespace

// The order matters: Windows does not delete the file of a running program, so the process must be
// gone before its folder is removed. TerminateProcess returns before the process has ended, hence
// the wait of up to five seconds.
SetupRun::~SetupRun() {
    if (process_) {
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 5000);
        }
        CloseHandle(process_);
    }
    if (!copyFolder_.empty()) RemoveFolderTree(copyFolder_);
}

// One object runs one setup; a second call is refused once a process has been started. The program
// runs from its own copy, while the disc is its current folder.
bool SetupRun::Start(const std::wstring& args, const std::wstring& exe, const std::wstring& disc) {
    if (process_) return false;
    static int runs = 0;
    char tag[64];
    // Process id, tick count and a running number together keep the folders of different runs
    // apart.
    snprintf(tag, sizeof(tag), "journey-run-%lu-%lu-%d", GetCurrentProcessId(), GetTickCount(),
             ++runs);
    tag_ = tag;
    copyFolder_ = L"C:\\" + Wide(tag_);
    std::wstring copy = copyFolder_ + L"\\setup.exe";
    if (!MakeFolderTree(copyFolder_) || !CopyFileW(exe.c_str(), copy.c_str(), FALSE)) return false;
    std::wstring cmd = L"\"" + copy + L"\"";
    if (!args.empty()) cmd += L" " + args;
    // CreateProcessW may change the command line in place, so it needs a writable buffer.
    std::vector<WCHAR> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        disc.c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    // Kept open until the destructor, since waiting, reading the exit code and terminating all
    // need it.
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    return true;
}

// The Next button marks the host, because message boxes have the same window class. The window
// found is kept in host_, which HostButton and WaitForPage depend on, so this must succeed before
// they are of use.
HWND SetupRun::WaitForHost(DWORD timeoutMs) {
    ui::WaitUntil(
        [&] {
            for (HWND w : ui::TopWindows(pid_)) {
                if (ui::ClassName(w) == L"#32770" && ui::FindControl(w, IDC_HOST_NEXT)) {
                    host_ = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return host_;
}

HWND SetupRun::HostButton(int id) const {
    return host_ ? ui::FindControl(host_, id) : nullptr;
}

// A page is known by a control that only it should have, named by controlId. Without a live host
// window the wait runs out and the result is null.
HWND SetupRun::WaitForPage(int controlId, DWORD timeoutMs) {
    HWND page = nullptr;
    ui::WaitUntil(
        [&] {
            if (!host_ || !IsWindow(host_)) return false;
            HWND p = ui::FindChildDialog(host_);
            // Shown only once its WM_INITDIALOG has set its texts.
            if (p && IsWindowVisible(p) && ui::FindControl(p, controlId, nullptr, true)) page = p;
            return page != nullptr;
        },
        timeoutMs);
    return page;
}

// True means that the button was enabled and clicked, not that the setup reacted; callers confirm
// this by waiting for the next page.
bool SetupRun::PressHostButton(int id, DWORD timeoutMs) {
    HWND button = HostButton(id);
    if (!button || !ui::WaitUntil([&] { return ui::IsEnabled(button); }, timeoutMs)) return false;
    ui::ClickReal(button);
    return true;
}

// Finds the host itself when WaitForHost has not been called yet, then passes the licence page and
// returns the information page, or null when a step does not come about.
HWND SetupRun::GoToInfoPage() {
    if (!host_ && !WaitForHost()) return nullptr;
    HWND licence = WaitForPage(IDC_LICENSE_ACCEPT);
    if (!licence) return nullptr;
    // A slowed-down setup can miss a click, as a person sometimes sees; they
    // click again while nothing has changed.
    HWND accept = ui::FindControl(licence, IDC_LICENSE_ACCEPT);
    HWND next = HostButton(IDC_HOST_NEXT);
    // Next becoming enabled shows that the acceptance was taken. After three tries without it the
    // loop simply ends, and PressHostButton below waits once more and decides.
    for (int tries = 0; tries < 3; ++tries) {
        ui::ClickReal(accept);
        if (ui::WaitUntil([&] { return ui::IsEnabled(next); }, 5000)) break;
    }
    if (!PressHostButton(IDC_HOST_NEXT)) return nullptr;
    HWND info = WaitForPage(IDC_INFO_TEXT1, 15000);
    // Next is pressed again only if the licence page is still up; otherwise the second click could
    // land on a later page.
    if (!info && WaitForPage(IDC_LICENSE_ACCEPT, 0) && PressHostButton(IDC_HOST_NEXT))
        info = WaitForPage(IDC_INFO_TEXT1, 15000);
    return info;
}

// Expects the information page to be showing. Returns the progress bar, not the page that holds
// it.
HWND SetupRun::StartCopy() {
    if (!PressHostButton(IDC_HOST_NEXT)) return nullptr;
    HWND copy = WaitForPage(IDC_COPY_PROGRESS, 15000);
    // On a loaded machine a slowed-down setup can miss a click, as a person
    // sometimes sees; they press again while the information page stays.
    if (!copy && WaitForPage(IDC_INFO_TEXT1, 0) && PressHostButton(IDC_HOST_NEXT))
        copy = WaitForPage(IDC_COPY_PROGRESS, 15000);
    return copy ? ui::FindControl(copy, IDC_COPY_PROGRESS) : nullptr;
}

// On a timeout the setup is ended, false is returned and *exitCode is left as it was. The handle
// stays open for the destructor.
bool SetupRun::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
    if (!process_) return false;
    if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
        // Taken before the process is ended, while its windows are still on the screen.
        Shot("timeout");
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 5000);
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    if (exitCode) *exitCode = code;
    return true;
}

bool SetupRun::Running() const {
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void SetupRun::Shot(const std::string& label) {
    // A loaded machine may not have drawn the screen yet: a nearly empty
    // picture compresses to a few hundred bytes, so the shot is taken again
    // until it shows something, as a person waits for the screen.
    const std::string name = CurrentTestTag() + "-" + label;
    const std::wstring file = DosPath(ShotFolder() + "/" + name + ".png");
    // The time is checked after each attempt, so at least one picture is tried. One of 800 bytes
    // is taken again after 250 ms, one of 45000 is accepted; after ten seconds the last one stays.
    for (DWORD start = GetTickCount();;) {
        std::string bytes;
        if (SaveScreenshot(name) && ReadFileBytes(file, &bytes) && bytes.size() > kShownShotBytes)
            return;
        if (GetTickCount() - start > 10000) return;
        Sleep(250);
    }
}

// Gives one line for each box, such as "[Setup] Quit? (pressed 6)", for use in failure messages.
std::string DescribeBoxes(const std::vector<SeenBox>& boxes) {
    std::string out;
    for (const SeenBox& b : boxes)
        out += "[" + Utf8(b.caption) + "] " + Utf8(b.text) + " (pressed " +
               std::to_string(b.pressed) + ")\n";
    return out;
}

// Waits for the box whose text is exactly this one and passes over others, so it suits moments
// when several may be open. True means the button was clicked; the wait afterwards only gives the
// box time to go.
bool SetupRun::AnswerBoxWithText(const std::wstring& text, int buttonId, DWORD timeoutMs) {
    HWND box = nullptr;
    ui::WaitUntil(
        [&] {
            for (HWND w : ui::TopWindows(pid_)) {
                if (ui::ClassName(w) != L"#32770") continue;
                bool hasText = false;
                EnumChildWindows(w, HasMessageText, reinterpret_cast<LPARAM>(&hasText));
                if (hasText && ReadMessageBox(w).text == text &&
                    ui::FindControl(w, buttonId, nullptr, true)) {
                    box = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (!box) return false;
    // Read before the click, as the text is gone with the box.
    SeenBox read = ReadMessageBox(box);
    read.pressed = buttonId;
    boxes_.push_back(read);
    ui::ClickReal(ui::FindControl(box, buttonId, nullptr, true));
    ui::WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000);
    return true;
}

// Answers whichever message box is found first, whatever it says; the test checks the text
// afterwards through seen or boxes_. A box without the wanted button is still recorded, with
// pressed 0, but is not clicked, and the result is false.
bool SetupRun::AnswerBox(int buttonId, SeenBox* seen, DWORD timeoutMs,
                         const std::function<void()>& whileOpen) {
    HWND box = nullptr;
    ui::WaitUntil(
        [&] {
            for (HWND w : ui::TopWindows(pid_)) {
                if (ui::ClassName(w) != L"#32770") continue;
                bool text = false;
                EnumChildWindows(w, HasMessageText, reinterpret_cast<LPARAM>(&text));
                bool old = false;
                for (HWND a : answered_) old = old || a == w;
                if (text && !old) {
                    box = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (!box) return false;
    // Its buttons come a moment after the window.
    HWND button = nullptr;
    ui::WaitUntil(
        [&] { return (button = ui::FindControl(box, buttonId, nullptr, true)) != nullptr; }, 2000);
    SeenBox read = ReadMessageBox(box);
    read.pressed = button ? buttonId : 0;
    boxes_.push_back(read);
    if (seen) *seen = read;
    if (!button) return false;
    // Runs while the box still stands and before any click, so a test can look at the setup in
    // that state.
    if (whileOpen) whileOpen();
    answered_.push_back(box);
    // A window that is gone again may come back under the same handle. A
    // click on a box that was still being placed is lost, so a person
    // clicks again while the box stays.
    for (int click = 0; click < 5; ++click) {
        // Checked before each click, as whileOpen or a late reaction to the last click may have
        // closed the box.
        if (!IsWindow(box) || !IsWindowVisible(box)) break;
        ui::ClickReal(button);
        if (ui::WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 2000)) break;
    }
    answered_.clear();
    return true;
}

// Gives the text of the first message box found, and an empty string when none is open; it does
// not wait.
std::wstring SetupRun::ShownBoxText() const {
    for (HWND w : ui::TopWindows(pid_)) {
        if (ui::ClassName(w) != L"#32770") continue;
        bool text = false;
        EnumChildWindows(w, HasMessageText, reinterpret_cast<LPARAM>(&text));
        if (text) return ReadMessageBox(w).text;
    }
    return std::wstring();
}

// Closes by a real mouse click on the caption, with the host window when window is null. The place
// is first estimated from the system metrics and then corrected by asking the window itself.
void SetupRun::ClickTitleBarClose(HWND window) {
    if (!window) window = host_;
    RECT r;
    GetWindowRect(window, &r);
    // The close button is the last of the caption's buttons, at its right end.
    int x = r.right - GetSystemMetrics(SM_CXFIXEDFRAME) - GetSystemMetrics(SM_CXSIZE) / 2 - 1;
    int y = r.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    // A window that reaches past the screen (the full-screen one) has its
    // button where the window itself says, on the screen.
    int cx = GetSystemMetrics(SM_CXSCREEN) - 1, cy = GetSystemMetrics(SM_CYSCREEN) - 1;
    // A window whose top edge lies above the screen gives a negative y. With top -30, a frame of 3
    // and a caption of 20, y is -17 and becomes 10.
    if (y < 0) y = GetSystemMetrics(SM_CYCAPTION) / 2;
    // Walks left from the estimate, pixel by pixel, over three button widths: with x = 500 and a
    // width of 18 it tries 500 down to 447. If no point answers HTCLOSE, the estimate is used.
    for (int tryX = (x < cx ? x : cx); tryX > x - 3 * GetSystemMetrics(SM_CXSIZE); --tryX) {
        DWORD_PTR hit = 0;
        // The time limit keeps a setup that does not answer from blocking the test.
        if (!SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(tryX, y), SMTO_ABORTIFHUNG,
                                 1000, &hit))
            break;
        if (hit == HTCLOSE) {
            x = tryX;
            break;
        }
    }
    INPUT in[3] = {};
    in[0].type = INPUT_MOUSE;
    // Absolute mouse positions run from 0 to 65535 across the screen whatever its size: on one
    // 1024 pixels wide, cx is 1023, so x = 1023 gives 65535 and x = 512 gives 32799.
    in[0].mi.dx = x * 65535 / cx;
    in[0].mi.dy = y * 65535 / cy;
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].type = INPUT_MOUSE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[2].type = INPUT_MOUSE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // Sent one by one with pauses, so that the pointer has arrived before the button goes down.
    SendInput(1, &in[0], sizeof(INPUT));
    Sleep(50);
    SendInput(1, &in[1], sizeof(INPUT));
    Sleep(50);
    SendInput(1, &in[2], sizeof(INPUT));
}

HWND SetupRun::MainWindow() const {
    for (HWND w : ui::TopWindows(pid_))
        if (ui::ClassName(w) == kMainWindowClass) return w;
    return nullptr;
}

// Asking for the foreground can be refused, so success is judged by which window lies at the box's
// centre, and the request is repeated at each poll.
bool SetupRun::BringBoxToFront() {
    HWND box = nullptr;
    for (HWND w : ui::TopWindows(pid_)) {
        bool text = false;
        if (ui::ClassName(w) == L"#32770" && IsWindowVisible(w))
            EnumChildWindows(w, HasMessageText, reinterpret_cast<LPARAM>(&text));
        if (text) {
            box = w;
            break;
        }
    }
    if (!box) return false;
    return ui::WaitUntil(
        [&] {
            SetForegroundWindow(box);
            BringWindowToTop(box);
            RECT r;
            GetWindowRect(box, &r);
            POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            HWND at = WindowFromPoint(centre);
            // The point may fall on the box's text control, whose root window is then the box.
            return at && (at == box || GetAncestor(at, GA_ROOT) == box);
        },
        5000);
}

// Only visible boxes count, so one that is hidden but not yet destroyed is left out.
int SetupRun::OpenBoxCount() const {
    int n = 0;
    for (HWND w : ui::TopWindows(pid_)) {
        if (ui::ClassName(w) != L"#32770" || !IsWindowVisible(w)) continue;
        bool text = false;
        EnumChildWindows(w, HasMessageText, reinterpret_cast<LPARAM>(&text));
        if (text) ++n;
    }
    return n;
}

// Leaves the question open for the caller to answer. The Close button must be enabled already, as
// there is no wait for it; no box in time, or one with another text, gives false.
bool SetupRun::PressCloseForQuestion(const std::wstring& quitText, DWORD timeoutMs) {
    HWND close = HostButton(IDC_HOST_CLOSE);
    if (!close || !ui::IsEnabled(close)) return false;
    ui::ClickReal(close);
    std::wstring shown;
    ui::WaitUntil([&] { return !(shown = ShownBoxText()).empty(); }, timeoutMs);
    return shown == quitText;
}

// The hold is placed before the setup starts, or the first read could pass the offset unheld. The
// setup runs from the held disc's folder, not from kDiscFolder. On success the copy stands still
// and the caller has to call Release to let it go on.
HWND SetupRun::StartHeldCopy(HeldDisc& disc, const wchar_t* file, unsigned offset) {
    EXPECT_TRUE(HeldDisc::Available()) << "needs run-with-fixtures.sh --held-disc";
    if (!disc.Hold(file, offset) || !Start(L"", sample::SetupExe(), disc.Folder())) return nullptr;
    HWND bar = GoToCopyPage();
    if (!bar) return nullptr;
    if (!disc.WaitUntilHeld(30000)) {
        // Reported while the setup is still running, so the failure listener's picture shows where
        // it stopped.
        ADD_FAILURE() << "the copy never read " << Utf8(file) << " at " << offset;
        return nullptr;
    }
    return bar;
}

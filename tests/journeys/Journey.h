// One person's run of the real setup program: the machine prepared as theirs
// would be (Ember Isle 1.0 installed, the disc in the drive), setup.exe
// started from the disc as a child process, its windows found and pressed
// with real input, its message boxes answered, its exit code collected.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "HeldDisc.h"
#include "MessageBoxWatcher.h"

// Where the sample product lives in the build tree and on the machine.
namespace sample {
std::wstring SetupExe();      // the setup program with the sample product
std::wstring InstalledDir();  // Ember Isle 1.0 as its installation left it
std::wstring DiscDir();       // the installation medium as built
std::wstring FilesysDir();    // the product's FILESYS folder
std::wstring MusicHashes();   // "hash  name" lines of the soundtrack as rar x gives it
std::wstring GameNew();       // EmberIsle.exe 1.2
std::wstring GameOld();       // EmberIsle.exe 1.0

extern const wchar_t kInstallFolder[];
extern const wchar_t kProductKey[];
extern const wchar_t kUninstallKey[];
extern const wchar_t kMediaCenterKey[];
extern const wchar_t kDiscFolder[];  // the medium's copy the setup runs from
}  // namespace sample

// The machine before the run.
struct Machine {
    bool installed = true;                   // the product key exists
    bool withVersion = true;                 // ... with its Version value
    DWORD version = 0x100;                   // 1.0
    const wchar_t* sku = L"EMBER_INTL";      // null: no SKUType value
    DWORD language = 0;                      // 0: no Language value
    bool mediaCenter = false;                // the Media Center key with an Ident
    const wchar_t* missingVolume = nullptr;  // a volume left off the disc
    const wchar_t* installFolder = sample::kInstallFolder;
};

// Removes everything a setup of the sample product writes (folders, links,
// keys) and lays out the machine; false, with why, when that fails.
bool PrepareMachine(const Machine& machine, std::string* why);

// The programs folder of the Start menu the setup's links go to.
std::wstring ProgramsFolder();

class SetupRun {
public:
    SetupRun() = default;
    // Ends a setup still running. (A listener keeps a screenshot of the
    // first failure of every test.)
    ~SetupRun();
    SetupRun(const SetupRun&) = delete;
    SetupRun& operator=(const SetupRun&) = delete;

    // Starts the program from the disc folder, as a person starts it from
    // the disc's root.
    bool Start(const std::wstring& args = L"", const std::wstring& exe = sample::SetupExe(),
               const std::wstring& disc = sample::kDiscFolder);
    DWORD Pid() const { return pid_; }

    // The next message box of the setup (a "#32770" window with a message
    // text), read, then answered by a real click on the button with that id.
    // False when none came in time or it has no such button. whileOpen, when
    // given, runs while the box is up, before the click.
    bool AnswerBox(int buttonId, SeenBox* seen, DWORD timeoutMs = 30000,
                   const std::function<void()>& whileOpen = nullptr);
    // The same for the box that shows this text, whatever else is open.
    bool AnswerBoxWithText(const std::wstring& text, int buttonId, DWORD timeoutMs = 30000);
    // One real click on the enabled Close; true when the box that comes is
    // the quit question (this text), false when another came or none.
    bool PressCloseForQuestion(const std::wstring& quitText, DWORD timeoutMs = 30000);
    // Starts the program from the held disc with its read of file held at
    // offset, goes to the copy page and waits until the copy stands at the
    // hold; the progress bar, or null.
    HWND StartHeldCopy(HeldDisc& disc, const wchar_t* file, unsigned offset);
    // The text of a message box of the setup shown now, or empty.
    std::wstring ShownBoxText() const;
    // Clicks the close button of a window's title bar (the host's when
    // none is given) with real input. Without a window manager Wine draws
    // the caption itself, so the button is where Windows has it.
    void ClickTitleBarClose(HWND window = nullptr);
    // The setup's full-screen main window (the background), or null.
    HWND MainWindow() const;
    // The message boxes of the setup open now.
    int OpenBoxCount() const;
    // Brings the setup's open message box back in front, as a person does
    // from the taskbar when another of its windows came over it; true once
    // the box is the window at its own centre.
    bool BringBoxToFront();
    // Every box answered so far, in order.
    const std::vector<SeenBox>& Boxes() const { return boxes_; }

    // The wizard host (the dialog that holds the Next button), once visible.
    HWND WaitForHost(DWORD timeoutMs = 30000);
    HWND Host() const { return host_; }
    HWND HostButton(int id) const;
    // The page now shown (the host's visible child dialog) once it holds the
    // control; null on timeout.
    HWND WaitForPage(int controlId, DWORD timeoutMs = 20000);
    // Clicks a host button with real input once it is enabled.
    bool PressHostButton(int id, DWORD timeoutMs = 10000);

    // The licence accepted and Next pressed: the information page, or null.
    HWND GoToInfoPage();
    // Next on the information page: the copy page's progress bar, or null.
    HWND StartCopy();
    HWND GoToCopyPage() { return GoToInfoPage() ? StartCopy() : nullptr; }

    // A text of the running program's command line that no other process
    // has: each run starts its own copy of the program from a folder of its
    // own.
    const std::string& CommandLineTag() const { return tag_; }

    // Waits for the end; false on timeout (the child is then ended).
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
    bool Running() const;

    // A screenshot of the screen as it is now, under the test's name.
    void Shot(const std::string& label);

private:
    HANDLE process_ = nullptr;
    std::wstring copyFolder_;
    std::string tag_;
    DWORD pid_ = 0;
    HWND host_ = nullptr;
    std::vector<SeenBox> boxes_;
    std::vector<HWND> answered_;
};

// The boxes seen, one line each, for failure messages.
std::string DescribeBoxes(const std::vector<SeenBox>& boxes);

// The current test's name as a file name ("Suite.Name" with "/" made "_").
std::string CurrentTestTag();

// Whole installs under Wine, in one prefix: our setup.exe driven through its
// wizard by the UI driver beside NSIS installers run silently (/S: zlib, LZMA,
// solid LZMA) and an MSI package (made by wixl) installed by Wine's
// msiexec /qn, all installing the same 256 MiB payload, interleaved rounds,
// with Wine's theme on and then off; the phases of one install of 256 MiB and
// of 1 GiB as seen from outside; the time to the first page and the peak
// memory of setups with a small and a large payload and with 20,000 files.
//   install_bench INSTALLED PAYLOAD SETUP NSIS SMALL_SETUP LARGE_SETUP
//                 LARGE_PAYLOAD MANY_SETUP MANY_PAYLOAD
// INSTALLED is the installed 1.0 copy the patch needs, PAYLOAD the folder of
// the generated files, which all installers put under Data\. The LZMA
// installers lie beside NSIS as nsis-lzma.exe and nsis-lzma-solid.exe, the
// MSI package as msi.msi.
//   install_bench --quit-latency INSTALLED SETUP
// clicks Close with real input at ten points through the copy, answers No,
// and prints the time from each click to the question, and the install's.
//   install_bench --compare INSTALLED PAYLOAD SETUP_A SETUP_B ROUNDS
//   install_bench --first-page INSTALLED ROUNDS SETUP...
// compare two builds by hand: whole installs, or the first page alone.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "UiDriver.h"
#include "res/ResourceIds.h"

namespace {

constexpr int kMessageTextId = 0xFFFF;  // a message box's text control
constexpr DWORD kPollMs = 10;
constexpr DWORD kRunLimitMs = 10 * 60 * 1000;
constexpr int kRounds = 3;
const wchar_t kGameFolder[] = L"C:\\Program Files\\Kestrel Forge\\Ember Isle";
const wchar_t kGameKey[] = L"Software\\Kestrel Forge\\Ember Isle";
const wchar_t kNsisFolder[] = L"C:\\Program Files\\NSIS Bench";
const wchar_t kNsisTarget[] = L"C:\\Program Files\\NSIS Bench\\Ember Isle";
const wchar_t kMsiFolder[] = L"C:\\Program Files\\MSI Bench";
const wchar_t kMsiTarget[] = L"C:\\Program Files\\MSI Bench\\Ember Isle";
const wchar_t kLinkFolder[] = L"\\Kestrel Forge\\Ember Isle";  // below the common programs
const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager";
constexpr DWORD kOldVersion = 0x100;

// ORVANE_BENCH_TRACE set: each page and message box is told on stderr.
bool g_Trace = false;

// Seconds from an arbitrary start, so only differences between two calls mean anything.
double Now() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

std::string Narrow(const std::wstring& text) {
    char out[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof(out), nullptr, nullptr);
    // Text that does not fit in the buffer as UTF-8, terminator included, makes the conversion
    // fail and is shown as "?".
    return n > 0 ? out : "?";
}

// Works from the leaves up, because RemoveDirectoryW takes only empty folders. A folder that does
// not exist is no error, and failures are not reported to the caller.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

bool CopyTree(const std::wstring& from, const std::wstring& to) {
    // The result is ignored because the folder may already exist; if it could not be made, the
    // file copies below fail and say so.
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        // The copy stands before "&& ok" so that it still runs after an earlier failure. One
        // failed file makes the result false but does not stop the rest.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTree(from + L"\\" + name, to + L"\\" + name) && ok;
        else
            ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return ok;
}

void MakeFolders(const std::wstring& path) {
    // Starts at 3 to step over the drive root. For "C:\Program Files\X" it creates "C:\Program
    // Files" at i = 16 and the full path at the end; folders that exist already are left alone.
    for (size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

// The game as the patch expects it: version 1.0 in its folder and its key.
std::wstring LinkFolder() {
    wchar_t programs[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs))) return L"";
    return std::wstring(programs) + kLinkFolder;
}

bool ResetGame(const std::wstring& installed) {
    RemoveTree(kGameFolder);
    RemoveTree(LinkFolder());
    MakeFolders(kGameFolder);
    if (!CopyTree(installed, kGameFolder)) return false;
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kGameKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD version = kOldVersion;
    RegSetValueExW(key, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(kGameFolder),
                   DWORD(sizeof(kGameFolder)));
    RegSetValueExW(key, L"Version", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&version),
                   sizeof(version));
    const wchar_t sku[] = L"EMBER_INTL";
    RegSetValueExW(key, L"SKUType", 0, REG_SZ, reinterpret_cast<const BYTE*>(sku), sizeof(sku));
    RegDeleteValueW(key, L"Language");
    RegCloseKey(key);
    return true;
}

struct PayloadFile {
    std::wstring name;
    uint64_t size;
};

// Takes only names that start with "data" directly in the folder. An empty result covers both a
// missing folder and one without such files; wmain stops on it.
std::vector<PayloadFile> ListPayload(const std::wstring& folder) {
    std::vector<PayloadFile> files;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\data*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
        files.push_back(
            {found.cFileName, uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow});
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

// Every payload file under folder\Data with its size.
bool InPlace(const std::wstring& folder, const std::vector<PayloadFile>& payload) {
    // Compares names and sizes, not contents, and stops at the first file that is missing or
    // differs. An empty payload would pass, which is why wmain rejects one beforehand.
    for (const PayloadFile& file : payload) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW((folder + L"\\Data\\" + file.name).c_str(), GetFileExInfoStandard,
                                  &data) ||
            (uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow) != file.size) {
            fprintf(stderr, "install_bench: %s is not in place under %s\n",
                    Narrow(file.name).c_str(), Narrow(folder).c_str());
            return false;
        }
    }
    return true;
}

// What an install shows from outside, in seconds from the process start; 0
// where it was not seen. Sampled every poll of the driver's loop.
struct Phases {
    double window = 0;       // the first window of the process
    double copyPage = 0;     // the copy page: the wizard's clicks are over
    double firstByte = 0;    // the first payload file has bytes
    double lastByte = 0;     // every payload file has its size
    double backupsGone = 0;  // no backup folder left: the commit is over
    double firstLink = 0;    // the first entry in the Start-menu folder
    double lastLink = 0;     // the last entry that came there
    double registered = 0;   // the product key has the new version
};

struct Run {
    bool ok = false;
    double firstPage = 0;  // seconds from the process start
    double done = 0;       // to the completion message (ours) or the exit (NSIS)
    Phases phases;
    uint64_t peakPrivate = 0;
    uint64_t peakWorkingSet = 0;
    std::string journal;
};

// The highest values seen. Wine gives the current private bytes only, so
// their peak is the highest sample; the peak working set it keeps itself.
void Sample(HANDLE process, Run& run) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    // When the query fails, for instance because the process has just ended, the peaks collected
    // so far are kept.
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters)))
        return;
    run.peakPrivate = std::max<uint64_t>(run.peakPrivate, counters.PrivateUsage);
    run.peakPrivate = std::max<uint64_t>(run.peakPrivate, counters.PeakPagefileUsage);
    run.peakWorkingSet = std::max<uint64_t>(run.peakWorkingSet, counters.PeakWorkingSetSize);
    run.peakWorkingSet = std::max<uint64_t>(run.peakWorkingSet, counters.WorkingSetSize);
}

// Starts exe in its own folder. The arguments are appended directly after the closing quote, so
// they must be empty or begin with a space. On success the caller owns pi.hProcess and has to
// close it.
bool Start(const std::wstring& exe, const std::wstring& arguments, PROCESS_INFORMATION& pi) {
    // CreateProcessW may write to its command line, so it gets a buffer of its own rather than a
    // constant string.
    std::wstring commandLine = L"\"" + exe + L"\"" + arguments;
    std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &si, &pi)) {
        fprintf(stderr, "install_bench: cannot start %s (%lu)\n", Narrow(exe).c_str(),
                GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    return true;
}

int CountEntries(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do {
        if (found.cFileName[0] != L'.') ++n;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return n;
}

uint64_t SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return UINT64_MAX;
    return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Follows one install of ours from outside. The files are written one after
// the other in the script's order, so only the first unfinished one is
// looked at; backups lie in ".orvbak" folders beside what they replace.
class PhaseWatch {
public:
    explicit PhaseWatch(const std::vector<PayloadFile>* payload) : payload_(payload) {
        links_ = LinkFolder();
    }

    void Sample(double at, bool copying, Phases& p) {
        if (!copying) return;
        if (!p.copyPage) p.copyPage = at;
        const std::wstring data = std::wstring(kGameFolder) + L"\\Data\\";
        while (next_ < payload_->size()) {
            uint64_t size = SizeOf(data + (*payload_)[next_].name);
            if (size != UINT64_MAX && size > 0 && !p.firstByte) p.firstByte = at;
            if (size != (*payload_)[next_].size) break;
            ++next_;
        }
        if (next_ < payload_->size()) return;
        if (!p.lastByte) p.lastByte = at;
        if (!p.backupsGone) {
            if (GetFileAttributesW((std::wstring(kGameFolder) + L"\\.orvbak").c_str()) !=
                    INVALID_FILE_ATTRIBUTES ||
                GetFileAttributesW((data + L".orvbak").c_str()) != INVALID_FILE_ATTRIBUTES)
                return;
            p.backupsGone = at;
        }
        int links = CountEntries(links_);
        if (links > links_seen_) {
            if (!p.firstLink) p.firstLink = at;
            p.lastLink = at;
            links_seen_ = links;
        }
        if (!p.registered) {
            HKEY key;
            DWORD version = kOldVersion, size = sizeof(version);
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kGameKey, 0, KEY_QUERY_VALUE, &key) ==
                ERROR_SUCCESS) {
                if (RegQueryValueExW(key, L"Version", nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(&version), &size) != ERROR_SUCCESS)
                    version = kOldVersion;
                RegCloseKey(key);
            }
            if (version != kOldVersion) p.registered = at;
        }
    }

private:
    const std::vector<PayloadFile>* payload_;
    std::wstring links_;
    size_t next_ = 0;
    int links_seen_ = 0;
};

BOOL CALLBACK TraceControl(HWND control, LPARAM) {
    fprintf(stderr, "    %d %s \"%s\"\n", GetDlgCtrlID(control),
            Narrow(ui::ClassName(control)).c_str(),
            Narrow(ui::Text(control)).substr(0, 60).c_str());
    // TRUE keeps the enumeration going to the next control.
    return TRUE;
}

void TracePage(HWND page, double at) {
    fprintf(stderr, "%.3f s: page %p\n", at, (void*)page);
    EnumChildWindows(page, TraceControl, 0);
}

// Which page it is, by a control only that page has.
const char* PageKind(HWND page) {
    static const struct {
        int id;
        const char* kind;
    } kKinds[] = {{IDC_LANGUAGE_COMBO, "language"}, {IDC_LICENSE_ACCEPT, "licence"},
                  {IDC_INFO_EASY, "information"},   {IDC_PATH_BROWSE, "folder"},
                  {IDC_SUMMARY_INFO, "summary"},    {IDC_COPY_PROGRESS, "copy"},
                  {IDC_FINISH_TEXT, "finish"}};
    // The first id found decides, so each id listed must belong to one page only.
    for (const auto& k : kKinds)
        if (GetDlgItem(page, k.id)) return k.kind;
    return "unknown";
}

HWND FindBox(const std::vector<HWND>& windows) {
    // Message boxes and the wizard host share the standard dialog class "#32770". The text
    // control's id tells a box from the host, which FindHost knows by its Next button.
    for (HWND w : windows)
        if (ui::ClassName(w) == L"#32770" && GetDlgItem(w, kMessageTextId)) return w;
    return nullptr;
}

HWND FindHost(const std::vector<HWND>& windows) {
    for (HWND w : windows)
        if (ui::ClassName(w) == L"#32770" && GetDlgItem(w, IDC_HOST_NEXT)) return w;
    return nullptr;
}

// Our setup, from its start to the completion message (the finish page, or
// a message box after the copy): every page passed with Next, the licence
// accepted first; then Finish without starting the game, or OK.
// With a watch, the phases are followed; with untilFirstPage, the process is
// ended at its first page (nothing has been installed then). onCopy, when
// given, sees each poll of the copy page.
Run RunOurs(const std::wstring& exe, PhaseWatch* watch = nullptr, bool untilFirstPage = false,
            const std::function<void(HWND host, HWND bar)>& onCopy = nullptr) {
    Run run;
    PROCESS_INFORMATION pi;
    const double start = Now();
    if (!Start(exe, L"", pi)) return run;
    HWND lastPage = nullptr;
    bool pressed = false;
    bool copying = false;
    int lastPosition = -1;
    std::string journal;  // the pages in order, told when the run fails
    while (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_TIMEOUT) {
        Sample(pi.hProcess, run);
        if (Now() - start > kRunLimitMs / 1000.0) {
            fprintf(stderr, "install_bench: %s did not finish\n", Narrow(exe).c_str());
            TerminateProcess(pi.hProcess, 2);
            break;
        }
        std::vector<HWND> windows = ui::TopWindows(pi.dwProcessId);
        if (!run.phases.window && !windows.empty()) run.phases.window = Now() - start;
        if (watch) watch->Sample(Now() - start, copying, run.phases);
        if (HWND box = FindBox(windows)) {
            std::wstring text = ui::Text(GetDlgItem(box, kMessageTextId));
            if (g_Trace) fprintf(stderr, "%.3f s: box %s\n", Now() - start, Narrow(text).c_str());
            if (!copying) {
                fprintf(stderr, "install_bench: unexpected message: %s\n", Narrow(text).c_str());
                TerminateProcess(pi.hProcess, 2);
                break;
            }
            if (!run.done) {
                run.done = Now() - start;
                journal += "box: " + Narrow(text) + "\n";
            }
            ui::Click(GetDlgItem(box, IDOK));
            continue;
        }
        HWND host = FindHost(windows);
        HWND page = host ? ui::FindChildDialog(host) : nullptr;
        if (!page || !ui::IsVisible(page)) continue;
        if (!run.firstPage) run.firstPage = Now() - start;
        if (untilFirstPage) {
            TerminateProcess(pi.hProcess, 0);
            WaitForSingleObject(pi.hProcess, 30000);
            CloseHandle(pi.hProcess);
            run.ok = true;
            return run;
        }
        if (page != lastPage) {
            lastPage = page;
            pressed = false;
            if (g_Trace) TracePage(page, Now() - start);
            char line[96];
            snprintf(line, sizeof(line), "%.3f s: page %s\n", Now() - start, PageKind(page));
            journal += line;
        }
        // The finish page after the copy is the completion message; the game
        // is not started.
        if (GetDlgItem(page, IDC_FINISH_TEXT)) {
            if (!copying) {
                fprintf(stderr, "install_bench: the finish page came before the copy\n");
                TerminateProcess(pi.hProcess, 2);
                break;
            }
            if (!run.done) run.done = Now() - start;
            if (pressed) continue;
            // Unchecked and told as a click would, in one step, so that no
            // second click can undo it.
            HWND startGame = GetDlgItem(page, IDC_FINISH_STARTGAME);
            if (startGame && ui::IsChecked(startGame)) {
                SendMessageW(startGame, BM_SETCHECK, BST_UNCHECKED, 0);
                SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_FINISH_STARTGAME, BN_CLICKED),
                             LPARAM(startGame));
            }
            if (startGame && ui::IsChecked(startGame)) continue;
            ui::Click(GetDlgItem(host, IDC_HOST_FINISH));
            pressed = true;
            continue;
        }
        // The copy page shows the progress and is left alone: the message
        // after it is the completion.
        if (HWND bar = GetDlgItem(page, IDC_COPY_PROGRESS)) {
            copying = true;
            if (onCopy) onCopy(host, bar);
            if (g_Trace) {
                int position = ui::ProgressPosition(bar);
                if (position != lastPosition)
                    fprintf(stderr, "%.3f s: progress %d\n", Now() - start, position);
                lastPosition = position;
            }
            continue;
        }
        if (HWND accept = GetDlgItem(page, IDC_LICENSE_ACCEPT))
            if (!ui::IsChecked(accept)) ui::Click(accept);
        HWND next = GetDlgItem(host, IDC_HOST_NEXT);
        if (!pressed && ui::IsVisible(next) && ui::IsEnabled(next)) {
            ui::Click(next);
            pressed = true;
        }
    }
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    run.ok = run.done > 0 && code == 0 && copying;
    run.journal = journal;
    if (!run.ok)
        fprintf(stderr, "install_bench: setup ended with %lu after:\n%s", code, journal.c_str());
    return run;
}

Run RunNsis(const std::wstring& exe) {
    Run run;
    PROCESS_INFORMATION pi;
    const double start = Now();
    // NSIS wants /D= as the last argument and without quotes, even though the path contains
    // spaces.
    if (!Start(exe, std::wstring(L" /S /D=") + kNsisTarget, pi)) return run;
    while (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_TIMEOUT) Sample(pi.hProcess, run);
    // Taken as soon as the process has ended, before the exit code is read.
    run.done = Now() - start;
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    run.ok = code == 0;
    if (!run.ok) fprintf(stderr, "install_bench: NSIS ended with %lu\n", code);
    return run;
}

std::wstring Msiexec() {
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system, n < MAX_PATH ? n : 0) + L"\\msiexec.exe";
}

bool RunMsiexec(const std::wstring& arguments, Run& run) {
    PROCESS_INFORMATION pi;
    if (!Start(Msiexec(), arguments, pi)) return false;
    while (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_TIMEOUT) Sample(pi.hProcess, run);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    if (code != 0)
        fprintf(stderr, "install_bench: msiexec%s ended with %lu\n", Narrow(arguments).c_str(),
                code);
    return code == 0;
}

// Removes the package's earlier install (untimed; else msiexec finds the
// product there and installs nothing), then installs it silently.
Run RunMsi(const std::wstring& msi) {
    Run run, removal;
    RunMsiexec(L" /qn /x \"" + msi + L"\"", removal);
    RemoveTree(kMsiFolder);
    const double start = Now();
    run.ok = RunMsiexec(L" /qn /i \"" + msi + L"\"", run);
    run.done = Now() - start;
    return run;
}

// Wine reads the theme switch when a program starts.
void SetTheme(bool on) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kThemeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    const wchar_t* value = on ? L"1" : L"0";
    RegSetValueExW(key, L"ThemeActive", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD(2 * (wcslen(value) + 1)));
    RegCloseKey(key);
}

// The bare write: the same files, read whole first (not timed), then made
// and written with one CreateFileW and one WriteFile each. Seconds of the
// writes alone; negative when a file cannot be read or written.
double BareWrite(const std::wstring& from, const std::vector<PayloadFile>& payload) {
    const std::wstring to = L"C:\\bare-write";
    RemoveTree(to);
    CreateDirectoryW(to.c_str(), nullptr);
    std::vector<char> buffer;
    double total = 0;
    for (const PayloadFile& file : payload) {
        HANDLE in = CreateFileW((from + L"\\" + file.name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
        if (in == INVALID_HANDLE_VALUE) return -1;
        buffer.resize(size_t(file.size));
        DWORD got = 0;
        bool read =
            ReadFile(in, buffer.data(), DWORD(file.size), &got, nullptr) && got == file.size;
        CloseHandle(in);
        if (!read) return -1;
        const double start = Now();
        HANDLE out = CreateFileW((to + L"\\" + file.name).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE) return -1;
        DWORD written = 0;
        bool ok = WriteFile(out, buffer.data(), DWORD(file.size), &written, nullptr) &&
                  written == file.size;
        CloseHandle(out);
        total += Now() - start;
        if (!ok) return -1;
    }
    RemoveTree(to);
    return total;
}

void PrintPhases(const char* label, const Run& r) {
    const Phases& p = r.phases;
    printf("phases of the %s install (seen from outside, polled every %lu ms; s from start):\n",
           label, kPollMs);
    printf("  %6.3f  first window (process start, mount, script load)\n", p.window);
    printf("  %6.3f  first page (+%.3f)\n", r.firstPage, r.firstPage - p.window);
    printf("  %6.3f  copy page: the wizard's clicks (+%.3f)\n", p.copyPage,
           p.copyPage - r.firstPage);
    printf("  %6.3f  first payload byte on disc (+%.3f)\n", p.firstByte, p.firstByte - p.copyPage);
    printf("  %6.3f  last payload byte on disc: the copy (+%.3f)\n", p.lastByte,
           p.lastByte - p.firstByte);
    printf("  %6.3f  backups gone: the commit (+%.3f)\n", p.backupsGone,
           p.backupsGone - p.lastByte);
    printf("  %6.3f  first Start-menu entry (+%.3f)\n", p.firstLink, p.firstLink - p.backupsGone);
    printf("  %6.3f  last Start-menu entry: the shortcuts (+%.3f)\n", p.lastLink,
           p.lastLink - p.firstLink);
    printf("  %6.3f  new version registered: the registration (+%.3f)\n", p.registered,
           p.registered - p.lastLink);
    printf("  %6.3f  completion (finish page): the end of the thread and the page (+%.3f)\n",
           r.done, r.done - p.registered);
    printf("  after the last byte: %.3f s\n", r.done - p.lastByte);
    fflush(stdout);
}

// Sorts its own copy, so the caller's order is kept. The list must not be empty. {5, 3, 4} gives
// 4; with an even count the upper of the two middle values is returned.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MiB(uint64_t bytes) {
    return double(bytes) / 1048576.0;
}

// Start cuts the folder at the last backslash, so a path given as "out/setup.exe" must become
// "out\setup.exe" first.
std::wstring Arg(wchar_t* arg) {
    std::wstring text = arg;
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    return text;
}

// Close pressed with real input when the bar passes 5%, 15%, ... 95%; the
// time until the setup's next message box exists, then No on it (real
// input too) and the copy goes on.
int QuitLatency(const std::wstring& installed, const std::wstring& exe) {
    if (!ResetGame(installed)) {
        fprintf(stderr, "install_bench: cannot install the 1.0 copy\n");
        return 1;
    }
    constexpr int kPoints = 10;
    std::vector<double> latencies;
    double asked = 0;  // seconds with a question open
    int point = 0;
    bool gaveUp = false;
    DWORD pid = 0;
    auto onCopy = [&](HWND host, HWND bar) {
        if (point >= kPoints || gaveUp) return;
        int low = int(SendMessageW(bar, PBM_GETRANGE, TRUE, 0));
        int high = int(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
        int percent = 5 + 10 * point;
        const int target = low + (high - low) * percent / 100;
        int position = ui::ProgressPosition(bar);
        // Close the point: within a few milliseconds of the bar passing it.
        for (double until = Now() + 0.1; position < target && Now() < until; Sleep(1))
            position = ui::ProgressPosition(bar);
        if (high <= low || position < target) return;
        HWND close = GetDlgItem(host, IDC_HOST_CLOSE);
        if (!ui::IsEnabled(close)) return;
        GetWindowThreadProcessId(host, &pid);
        const double clicked = Now();
        ui::ClickReal(close);
        HWND box = nullptr;
        while (!(box = FindBox(ui::TopWindows(pid))) && Now() - clicked < 30) Sleep(1);
        const double latency = Now() - clicked;
        if (!box) {
            printf("at %d%% (bar %d of %d): no box within 30 s\n", percent, position, high);
            gaveUp = true;
            return;
        }
        HWND no = nullptr;
        for (int i = 0; i < 2000 && !(no = GetDlgItem(box, IDNO)); ++i) Sleep(1);
        if (!no) {
            printf("at %d%% (bar %d of %d): after %.3f s a box without No came instead: %s\n",
                   percent, position, high, latency,
                   Narrow(ui::Text(GetDlgItem(box, kMessageTextId))).c_str());
            gaveUp = true;  // the completion: the run ends as usual
            return;
        }
        latencies.push_back(latency);
        printf("at %d%% (bar %d of %d): question after %.0f ms\n", percent, position, high,
               latency * 1000);
        fflush(stdout);
        ui::ClickReal(no);
        while (IsWindow(box) && IsWindowVisible(box) && Now() - clicked < 60) Sleep(1);
        asked += Now() - clicked;
        ++point;
    };
    Run run = RunOurs(exe, nullptr, false, onCopy);
    ResetGame(installed);
    if (!latencies.empty()) {
        printf("click to question over %zu of %d points: worst %.0f ms, median %.0f ms\n",
               latencies.size(), kPoints, *std::max_element(latencies.begin(), latencies.end()) *
                                              1000,
               Median(latencies) * 1000);
    }
    if (latencies.size() < size_t(kPoints))
        printf("%d of %d points got no question\n", kPoints - int(latencies.size()), kPoints);
    printf(
        "whole install: %.2f s from the start to the completion message, %.2f s of it with "
        "a question open, %.2f s without\n",
        run.done, asked, run.done - asked);
    return run.ok ? 0 : 1;
}

// A file beside another: the NSIS installer of another compressor beside
// the zlib one, or the NSIS installer beside a payload folder.
std::wstring Sibling(const std::wstring& exe, const wchar_t* name) {
    return exe.substr(0, exe.find_last_of(L'\\') + 1) + name;
}

struct Peer {
    const char* label;
    std::wstring exe;  // an NSIS installer, or the MSI package (msi.msi)
    std::vector<double> times;
    std::vector<double> ratios;  // peer / ours, per round
};

// Two builds of one setup, A and B, installed in turn, with their copy
// phases, then the bare write of the payload: for comparing a change by
// hand.
//   install_bench --compare INSTALLED PAYLOAD SETUP_A SETUP_B ROUNDS
int Compare(wchar_t** argv) {
    const std::wstring installed = Arg(argv[2]);
    const std::vector<PayloadFile> payload = ListPayload(Arg(argv[3]));
    const std::wstring setups[2] = {Arg(argv[4]), Arg(argv[5])};
    const int rounds = _wtoi(argv[6]);
    std::vector<double> times[2], copies[2], firstPages[2], ratios;
    uint64_t peak[2] = {0, 0};
    for (int round = 1; round <= rounds; ++round) {
        double these[2];
        for (int k = 0; k < 2; ++k) {
            if (!ResetGame(installed)) return 1;
            PhaseWatch watch(&payload);
            Run r = RunOurs(setups[k], &watch);
            if (!r.ok || !InPlace(kGameFolder, payload)) return 1;
            times[k].push_back(r.done);
            copies[k].push_back(r.phases.lastByte - r.phases.firstByte);
            firstPages[k].push_back(r.firstPage);
            these[k] = r.done;
            peak[k] = std::max(peak[k], r.peakPrivate);
        }
        ratios.push_back(these[0] / these[1]);
        printf("round %d: A %.2f s (copy %.2f s, first page %.3f s), B %.2f s (copy %.2f s, "
               "first page %.3f s)\n",
               round, times[0].back(), copies[0].back(), firstPages[0].back(), times[1].back(),
               copies[1].back(), firstPages[1].back());
        fflush(stdout);
    }
    printf(
        "median: A %.2f s (copy %.2f s, first page %.3f s), B %.2f s (copy %.2f s, first page "
        "%.3f s); A / B %.2f; peak private A %.1f MiB, B %.1f MiB\n",
        Median(times[0]), Median(copies[0]), Median(firstPages[0]), Median(times[1]),
        Median(copies[1]), Median(firstPages[1]), Median(ratios), MiB(peak[0]), MiB(peak[1]));
    ResetGame(installed);
    const double bare = BareWrite(Arg(argv[3]), payload);
    if (bare < 0) return 1;
    printf("bare write of the payload %.2f s; copy / bare write: A %.2f, B %.2f\n", bare,
           Median(copies[0]) / bare, Median(copies[1]) / bare);
    return 0;
}

// The first page of several setups, started in turn and ended there: for
// comparing the start-up of builds or payloads by hand.
//   install_bench --first-page INSTALLED ROUNDS SETUP...
int FirstPages(int argc, wchar_t** argv) {
    const std::wstring installed = Arg(argv[2]);
    const int rounds = _wtoi(argv[3]);
    const int count = argc - 4;
    std::vector<std::vector<double>> times(count);
    if (!ResetGame(installed)) return 1;
    for (int round = 1; round <= rounds; ++round) {
        printf("round %d:", round);
        for (int k = 0; k < count; ++k) {
            Run r = RunOurs(Arg(argv[4 + k]), nullptr, true);
            if (!r.ok) return 1;
            times[k].push_back(r.firstPage);
            printf(" %.3f s", r.firstPage);
        }
        printf("\n");
        fflush(stdout);
    }
    for (int k = 0; k < count; ++k)
        printf("median first page %.3f s: %s\n", Median(times[k]), Narrow(Arg(argv[4 + k])).c_str());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"--quit-latency") {
        g_Trace = GetEnvironmentVariableW(L"ORVANE_BENCH_TRACE", nullptr, 0) > 0;
        printf("Close at ten points through the copy of %s, real input, No each time\n",
               Narrow(Arg(argv[3])).c_str());
        return QuitLatency(Arg(argv[2]), Arg(argv[3]));
    }
    if (argc == 7 && wcscmp(argv[1], L"--compare") == 0) return Compare(argv);
    if (argc >= 5 && wcscmp(argv[1], L"--first-page") == 0) return FirstPages(argc, argv);
    if (argc != 10) {
        fprintf(stderr,
                "usage: install_bench INSTALLED PAYLOAD SETUP NSIS SMALL LARGE LARGE_PAYLOAD "
                "MANY MANY_PAYLOAD\n");
        return 2;
    }
    const std::wstring installed = Arg(argv[1]), payloadFolder = Arg(argv[2]);
    const std::wstring ours = Arg(argv[3]), nsis = Arg(argv[4]);
    const std::wstring small = Arg(argv[5]), large = Arg(argv[6]);
    const std::wstring largePayloadFolder = Arg(argv[7]);
    const std::wstring many = Arg(argv[8]), manyPayloadFolder = Arg(argv[9]);
    g_Trace = GetEnvironmentVariableW(L"ORVANE_BENCH_TRACE", nullptr, 0) > 0;
    const std::vector<PayloadFile> payload = ListPayload(payloadFolder);
    const std::vector<PayloadFile> largePayload = ListPayload(largePayloadFolder);
    const std::vector<PayloadFile> manyPayload = ListPayload(manyPayloadFolder);
    uint64_t payloadBytes = 0, manyBytes = 0;
    for (const PayloadFile& file : payload) payloadBytes += file.size;
    for (const PayloadFile& file : manyPayload) manyBytes += file.size;
    if (payload.empty() || largePayload.empty() || manyPayload.empty()) {
        fprintf(stderr, "install_bench: a payload folder is empty\n");
        return 1;
    }

    // Interleaved rounds: every program once per round, so that a load on
    // the machine falls on all of them alike. With the theme off, NSIS zlib
    // and MSI only (their silent runs draw nothing).
    const std::wstring msi = Sibling(nsis, L"msi.msi");
    for (bool theme : {true, false}) {
        SetTheme(theme);
        std::vector<Peer> peers = {{"NSIS zlib", nsis, {}, {}},
                                   {"MSI (wixl, msiexec /qn)", msi, {}, {}}};
        if (theme) {
            // NSIS zlib that also makes the links and keys our setup makes
            // after its copy: the same work from start to end.
            peers.push_back({"NSIS zlib + links and keys", Sibling(nsis, L"nsis-steps.exe"), {}, {}});
            peers.push_back({"NSIS LZMA", Sibling(nsis, L"nsis-lzma.exe"), {}, {}});
            peers.push_back({"NSIS LZMA solid", Sibling(nsis, L"nsis-lzma-solid.exe"), {}, {}});
        }
        printf(
            "whole install of %.0f MiB in %zu files, Wine's theme %s: our setup.exe (driven "
            "through its wizard), NSIS (/S) and MSI (msiexec /qn), same prefix, Wine's menu "
            "builder off\n",
            MiB(payloadBytes), payload.size(), theme ? "on (as a new prefix has it)" : "off");
        std::vector<double> oursTimes;
        for (int round = 1; round <= kRounds; ++round) {
            std::vector<double> these;
            for (Peer& peer : peers) {
                const bool isMsi = peer.exe == msi;
                RemoveTree(kNsisFolder);
                Run n = isMsi ? RunMsi(peer.exe) : RunNsis(peer.exe);
                if (!n.ok || !InPlace(isMsi ? kMsiTarget : kNsisTarget, payload)) return 1;
                these.push_back(n.done);
            }
            if (!ResetGame(installed)) {
                fprintf(stderr, "install_bench: cannot install the 1.0 copy\n");
                return 1;
            }
            Run o = RunOurs(ours);
            if (!o.ok || !InPlace(kGameFolder, payload)) {
                fprintf(stderr, "%s", o.journal.c_str());
                return 1;
            }
            oursTimes.push_back(o.done);
            printf("round %d: ours %.2f s (first page at %.2f s)", round, o.done, o.firstPage);
            for (size_t i = 0; i < peers.size(); ++i) {
                peers[i].times.push_back(these[i]);
                peers[i].ratios.push_back(these[i] / o.done);
                printf(", %s %.2f s", peers[i].label, these[i]);
            }
            printf("\n");
            fflush(stdout);
        }
        RemoveTree(kNsisFolder);
        Run removal;
        RunMsiexec(L" /qn /x \"" + msi + L"\"", removal);
        RemoveTree(kMsiFolder);
        printf("ours: median %.2f s = %.0f MiB/s, best %.2f s\n", Median(oursTimes),
               MiB(payloadBytes) / Median(oursTimes),
               *std::min_element(oursTimes.begin(), oursTimes.end()));
        for (const Peer& peer : peers)
            printf(
                "%s: median %.2f s; its time / ours: %.2f (median of the rounds' ratios; above "
                "1: ours is faster)\n",
                peer.label, Median(peer.times), Median(peer.ratios));
        fflush(stdout);
    }
    SetTheme(true);

    // One install of each size, watched from outside, with the bare write of
    // the same payload beside it.
    struct Watched {
        const char* label;
        const std::wstring* exe;
        const std::wstring* folder;
        const std::vector<PayloadFile>* payload;
    } watched[] = {{"256 MiB", &ours, &payloadFolder, &payload},
                   {"1 GiB", &large, &largePayloadFolder, &largePayload}};
    for (const Watched& w : watched) {
        if (!ResetGame(installed)) return 1;
        PhaseWatch watch(w.payload);
        Run r = RunOurs(*w.exe, &watch);
        if (!r.ok || !InPlace(kGameFolder, *w.payload)) return 1;
        PrintPhases(w.label, r);
        double bare = BareWrite(*w.folder, *w.payload);
        if (bare < 0) {
            fprintf(stderr, "install_bench: the bare write failed\n");
            return 1;
        }
        printf(
            "  bare write of the same payload (one CreateFileW and WriteFile each): %.3f s; "
            "our copy / bare write: %.2f (goal within 3)\n",
            bare, (r.phases.lastByte - r.phases.firstByte) / bare);
        fflush(stdout);
    }

    // Start-up and memory of a small and a large setup, each installed to
    // the end three times; and the first page of the 20,000-file setup.
    struct Sized {
        const wchar_t* label;
        const std::wstring* exe;
        bool untilFirstPage;
        std::vector<double> firstPage;
        Run peak;
    } sized[] = {{L"small", &small, false, {}, {}},
                 {L"large", &large, false, {}, {}},
                 {L"20,000-file", &many, true, {}, {}}};
    for (int round = 1; round <= kRounds; ++round) {
        for (Sized& s : sized) {
            if (!ResetGame(installed)) return 1;
            Run r = RunOurs(*s.exe, nullptr, s.untilFirstPage);
            if (!r.ok) return 1;
            s.firstPage.push_back(r.firstPage);
            s.peak.peakPrivate = std::max(s.peak.peakPrivate, r.peakPrivate);
            s.peak.peakWorkingSet = std::max(s.peak.peakWorkingSet, r.peakWorkingSet);
            if (s.untilFirstPage) {
                printf("%ls setup, round %d: first page at %.3f s (ended there)\n", s.label, round,
                       r.firstPage);
            } else {
                printf(
                    "%ls setup, round %d: first page at %.3f s, install done at %.2f s, "
                    "private %.1f MiB, working set %.1f MiB\n",
                    s.label, round, r.firstPage, r.done, MiB(r.peakPrivate), MiB(r.peakWorkingSet));
            }
            fflush(stdout);
        }
    }
    const double smallStart = Median(sized[0].firstPage), largeStart = Median(sized[1].firstPage);
    const double manyStart = Median(sized[2].firstPage);
    printf(
        "start-up to the first page (median of 3): small %.3f s, large %.3f s, 20,000 files "
        "%.3f s; large / small %.2f, 20,000 files / small %.2f (goal within 10%%)\n",
        smallStart, largeStart, manyStart, largeStart / smallStart, manyStart / smallStart);
    const Run& a = sized[0].peak;
    const Run& b = sized[1].peak;
    printf(
        "peak private bytes (highest PrivateUsage sampled every %lu ms): small %.1f MiB, "
        "large %.1f MiB, limit %.1f MiB (goal: small x 1.1 + 16 MiB)\n",
        kPollMs, MiB(a.peakPrivate), MiB(b.peakPrivate), MiB(a.peakPrivate) * 1.1 + 16);
    printf(
        "peak working set (PeakWorkingSetSize; the mapped payload pages read count, as Wine "
        "counts them): small %.1f MiB, large %.1f MiB, limit %.1f MiB\n",
        MiB(a.peakWorkingSet), MiB(b.peakWorkingSet), MiB(a.peakWorkingSet) * 1.1 + 16);
    fflush(stdout);

    // The 20,000 files installed once, and written bare.
    printf("whole install of %.1f MiB in %zu files of 1-16 KiB, one round\n", MiB(manyBytes),
           manyPayload.size());
    if (!ResetGame(installed)) return 1;
    PhaseWatch watch(&manyPayload);
    Run o = RunOurs(many, &watch);
    if (!o.ok || !InPlace(kGameFolder, manyPayload)) return 1;
    double bare = BareWrite(manyPayloadFolder, manyPayload);
    if (bare < 0) return 1;
    const double copy = o.phases.lastByte - o.phases.firstByte;
    printf(
        "ours %.1f s, its copy %.1f s; bare write %.1f s; our copy / bare write %.2f (goal "
        "within 1.3)\n",
        o.done, copy, bare, copy / bare);
    fflush(stdout);
    RemoveTree(kNsisFolder);
    Run n = RunNsis(Sibling(manyPayloadFolder, L"nsis.exe"));
    if (!n.ok || !InPlace(kNsisTarget, manyPayload)) return 1;
    RemoveTree(kNsisFolder);
    printf("NSIS zlib %.1f s; its time / ours: %.2f (goal at least 1)\n", n.done, n.done / o.done);
    ResetGame(installed);
    return 0;
}

// Whole installs under Wine, in one prefix: our setup.exe driven through its
// wizard by the UI driver beside an NSIS installer run silently (/S), both
// installing the same 256 MiB payload, three rounds; then the time to the
// first page and the peak memory of setups with a small and a large payload.
//   install_bench INSTALLED PAYLOAD SETUP NSIS SMALL_SETUP LARGE_SETUP
// INSTALLED is the installed 1.0 copy the patch needs, PAYLOAD the folder of
// the generated files, which both installers put under Data\.
//   install_bench --quit-latency INSTALLED SETUP
// clicks Close with real input at ten points through the copy, answers No,
// and prints the time from each click to the question, and the install's.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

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

// ORVANE_BENCH_TRACE set: each page and message box is told on stderr.
bool g_Trace = false;

double Now() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

std::string Narrow(const std::wstring& text) {
    char out[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof(out), nullptr, nullptr);
    return n > 0 ? out : "?";
}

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
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

bool CopyTree(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTree(from + L"\\" + name, to + L"\\" + name) && ok;
        else
            ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return ok;
}

void MakeFolders(const std::wstring& path) {
    for (size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

// The game as the patch expects it: version 1.0 in its folder and its key.
bool ResetGame(const std::wstring& installed) {
    RemoveTree(kGameFolder);
    MakeFolders(kGameFolder);
    if (!CopyTree(installed, kGameFolder)) return false;
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kGameKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD version = 0x100;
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

std::vector<PayloadFile> ListPayload(const std::wstring& folder) {
    std::vector<PayloadFile> files;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\data*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        files.push_back(
            {found.cFileName, uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow});
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

// Every payload file under folder\Data with its size.
bool InPlace(const std::wstring& folder, const std::vector<PayloadFile>& payload) {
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

struct Run {
    bool ok = false;
    double firstPage = 0;  // seconds from the process start
    double done = 0;       // to the completion message (ours) or the exit (NSIS)
    uint64_t peakPrivate = 0;
    uint64_t peakWorkingSet = 0;
    std::string journal;
};

// The highest values seen. Wine gives the current private bytes only, so
// their peak is the highest sample; the peak working set it keeps itself.
void Sample(HANDLE process, Run& run) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters)))
        return;
    run.peakPrivate = std::max<uint64_t>(run.peakPrivate, counters.PrivateUsage);
    run.peakPrivate = std::max<uint64_t>(run.peakPrivate, counters.PeakPagefileUsage);
    run.peakWorkingSet = std::max<uint64_t>(run.peakWorkingSet, counters.PeakWorkingSetSize);
    run.peakWorkingSet = std::max<uint64_t>(run.peakWorkingSet, counters.WorkingSetSize);
}

bool Start(const std::wstring& exe, const std::wstring& arguments, PROCESS_INFORMATION& pi) {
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

BOOL CALLBACK TraceControl(HWND control, LPARAM) {
    fprintf(stderr, "    %d %s \"%s\"\n", GetDlgCtrlID(control),
            Narrow(ui::ClassName(control)).c_str(),
            Narrow(ui::Text(control)).substr(0, 60).c_str());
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
    for (const auto& k : kKinds)
        if (GetDlgItem(page, k.id)) return k.kind;
    return "unknown";
}

HWND FindBox(const std::vector<HWND>& windows) {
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
// accepted first; then Finish without starting the game, or OK. onCopy,
// when given, sees each poll of the copy page.
Run RunOurs(const std::wstring& exe,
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
    if (!Start(exe, std::wstring(L" /S /D=") + kNsisTarget, pi)) return run;
    while (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_TIMEOUT) Sample(pi.hProcess, run);
    run.done = Now() - start;
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    run.ok = code == 0;
    if (!run.ok) fprintf(stderr, "install_bench: NSIS ended with %lu\n", code);
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MiB(uint64_t bytes) {
    return double(bytes) / 1048576.0;
}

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
    Run run = RunOurs(exe, onCopy);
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"--quit-latency") {
        g_Trace = GetEnvironmentVariableW(L"ORVANE_BENCH_TRACE", nullptr, 0) > 0;
        printf("Close at ten points through the copy of %s, real input, No each time\n",
               Narrow(Arg(argv[3])).c_str());
        return QuitLatency(Arg(argv[2]), Arg(argv[3]));
    }
    if (argc != 7) {
        fprintf(stderr, "usage: install_bench INSTALLED PAYLOAD SETUP NSIS SMALL LARGE\n");
        return 2;
    }
    const std::wstring installed = Arg(argv[1]), payloadFolder = Arg(argv[2]);
    const std::wstring ours = Arg(argv[3]), nsis = Arg(argv[4]);
    const std::wstring small = Arg(argv[5]), large = Arg(argv[6]);
    g_Trace = GetEnvironmentVariableW(L"ORVANE_BENCH_TRACE", nullptr, 0) > 0;
    const std::vector<PayloadFile> payload = ListPayload(payloadFolder);
    uint64_t payloadBytes = 0;
    for (const PayloadFile& file : payload) payloadBytes += file.size;
    if (payload.empty()) {
        fprintf(stderr, "install_bench: no payload in %s\n", Narrow(payloadFolder).c_str());
        return 1;
    }

    printf(
        "whole install of %.0f MiB in %zu files, our setup.exe (driven through its wizard) "
        "and NSIS (zlib, /S), same prefix, Wine's menu builder off\n",
        MiB(payloadBytes), payload.size());
    std::vector<double> oursTimes, nsisTimes;
    for (int round = 1; round <= kRounds; ++round) {
        RemoveTree(kNsisFolder);
        Run n = RunNsis(nsis);
        if (!n.ok || !InPlace(kNsisTarget, payload)) return 1;
        if (!ResetGame(installed)) {
            fprintf(stderr, "install_bench: cannot install the 1.0 copy\n");
            return 1;
        }
        Run o = RunOurs(ours);
        if (!o.ok || !InPlace(kGameFolder, payload)) {
            fprintf(stderr, "%s", o.journal.c_str());
            return 1;
        }
        nsisTimes.push_back(n.done);
        oursTimes.push_back(o.done);
        printf("round %d: ours %.2f s (first page at %.2f s), NSIS %.2f s\n", round, o.done,
               o.firstPage, n.done);
        fflush(stdout);
    }
    RemoveTree(kNsisFolder);
    const double oursBest = *std::min_element(oursTimes.begin(), oursTimes.end());
    const double nsisBest = *std::min_element(nsisTimes.begin(), nsisTimes.end());
    printf("ours: best %.2f s = %.0f MiB/s, median %.2f s\n", oursBest,
           MiB(payloadBytes) / oursBest, Median(oursTimes));
    printf("NSIS: best %.2f s = %.0f MiB/s, median %.2f s\n", nsisBest,
           MiB(payloadBytes) / nsisBest, Median(nsisTimes));
    printf(
        "speed against NSIS (NSIS time / ours): %.2f best, %.2f median "
        "(above 1: ours is faster; goal >= 2.0, moonshot 3.0)\n",
        nsisBest / oursBest, Median(nsisTimes) / Median(oursTimes));

    // Start-up and memory of a small and a large setup, each installed to
    // the end three times.
    struct Sized {
        const wchar_t* label;
        const std::wstring* exe;
        std::vector<double> firstPage;
        Run peak;
    } sized[] = {{L"small", &small, {}, {}}, {L"large", &large, {}, {}}};
    for (int round = 1; round <= kRounds; ++round) {
        for (Sized& s : sized) {
            if (!ResetGame(installed)) return 1;
            Run r = RunOurs(*s.exe);
            if (!r.ok) return 1;
            s.firstPage.push_back(r.firstPage);
            s.peak.peakPrivate = std::max(s.peak.peakPrivate, r.peakPrivate);
            s.peak.peakWorkingSet = std::max(s.peak.peakWorkingSet, r.peakWorkingSet);
            printf(
                "%ls setup, round %d: first page at %.3f s, install done at %.2f s, "
                "private %.1f MiB, working set %.1f MiB\n",
                s.label, round, r.firstPage, r.done, MiB(r.peakPrivate), MiB(r.peakWorkingSet));
            fflush(stdout);
        }
    }
    ResetGame(installed);
    const double smallStart = Median(sized[0].firstPage), largeStart = Median(sized[1].firstPage);
    printf(
        "start-up to the first page (median of 3): small %.3f s, large %.3f s, large / small "
        "%.2f (goal within 10%%)\n",
        smallStart, largeStart, largeStart / smallStart);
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
    return 0;
}

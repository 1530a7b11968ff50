// Drives a setup run to its end the way a user would, for `make demo` on a
// display nobody watches: accepts the licence, presses Next, answers every
// message box with its first button, and asks for a screenshot of each new
// page and box. A screenshot is asked for by writing its name to
// <folder>\request.txt; the demo script takes it and creates
// <folder>\<name>.done.
//   demo-driver.exe SETUP.EXE SHOT_FOLDER
// Exit code: the setup's, or 2 when it did not end within five minutes.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kMessageTextId = 0xFFFF;
constexpr int kNextButton = 1007;
constexpr int kFinishButton = 1009;
constexpr int kLicenceAccept = 1035;
constexpr DWORD kRunLimitMs = 5 * 60 * 1000;

std::wstring g_ShotFolder;
int g_ShotNumber = 0;
DWORD g_SetupPid = 0;

// Holds the setup still while its screen is taken, so that a fast install
// does not run past the page being shown.
void SuspendSetup(bool suspend) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != g_SetupPid) continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        if (suspend)
            SuspendThread(thread);
        else
            ResumeThread(thread);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

// The window searches below are this program's own, not the tests' UI
// driver (tests/support/UiDriver): the tests build on tools/ (the Wine
// runner, the packer, the linter, mksetup), so a tool that linked the
// tests' support would make the two folders need each other. They are a
// few lines, and the demo needs no more of them.
bool HasClass(HWND w, const wchar_t* name) {
    wchar_t cls[64] = L"";
    return GetClassNameW(w, cls, 64) > 0 && lstrcmpiW(cls, name) == 0;
}

struct Search {
    DWORD pid;
    bool wantBox;
    HWND found;
};

BOOL CALLBACK FindTop(HWND w, LPARAM param) {
    Search* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->pid || !HasClass(w, L"#32770") || !IsWindowVisible(w)) return TRUE;
    const bool isBox = GetDlgItem(w, kMessageTextId) != nullptr;
    const bool isHost = GetDlgItem(w, kNextButton) != nullptr;
    if ((s->wantBox && isBox) || (!s->wantBox && isHost)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND Find(DWORD pid, bool box) {
    Search s = {pid, box, nullptr};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

BOOL CALLBACK FindPage(HWND w, LPARAM param) {
    if (HasClass(w, L"#32770") && IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(param) = w;
        return FALSE;
    }
    return TRUE;
}

HWND CurrentPage(HWND host) {
    HWND page = nullptr;
    EnumChildWindows(host, FindPage, reinterpret_cast<LPARAM>(&page));
    return page;
}

void Screenshot(const wchar_t* what) {
    if (g_ShotFolder.empty()) return;
    Sleep(150);  // let the window finish painting
    wchar_t name[64];
    swprintf(name, 64, L"%02d-%ls", ++g_ShotNumber, what);
    const std::wstring request = g_ShotFolder + L"\\request.txt";
    const std::wstring done = g_ShotFolder + L"\\" + name + L".done";
    FILE* f = _wfopen((request + L".part").c_str(), L"w");
    if (!f) return;
    fwprintf(f, L"%ls\n", name);
    fclose(f);
    SuspendSetup(true);
    MoveFileExW((request + L".part").c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING);
    for (int i = 0; i < 100 && GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    SuspendSetup(false);
    wprintf(L"demo: %ls\n", name);
}

bool Enabled(HWND host, int id) {
    HWND b = GetDlgItem(host, id);
    return b && IsWindowEnabled(b) && IsWindowVisible(b);
}

void Click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fwprintf(stderr, L"usage: demo-driver SETUP.EXE [SHOT_FOLDER]\n");
        return 2;
    }
    if (argc > 2) g_ShotFolder = argv[2];
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(argv[1], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        fwprintf(stderr, L"demo: cannot start %ls (%lu)\n", argv[1], GetLastError());
        return 2;
    }
    CloseHandle(pi.hThread);
    g_SetupPid = pi.dwProcessId;

    HWND lastPage = nullptr, lastBox = nullptr;
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
        if (GetTickCount() - start > kRunLimitMs) {
            TerminateProcess(pi.hProcess, 2);
            return 2;
        }
        if (HWND box = Find(pi.dwProcessId, true)) {
            if (box != lastBox) {
                lastBox = box;
                Screenshot(L"message");
                // The first button: OK, or Yes of a question.
                HWND button = GetDlgItem(box, IDOK);
                if (!button) button = GetDlgItem(box, IDYES);
                if (!button) button = GetDlgItem(box, IDRETRY);
                if (button) Click(button);
            }
            continue;
        }
        HWND host = Find(pi.dwProcessId, false);
        if (!host) continue;
        HWND page = CurrentPage(host);
        if (!page) continue;
        if (page != lastPage) {
            lastPage = page;
            Screenshot(L"page");
            if (HWND accept = GetDlgItem(page, kLicenceAccept)) Click(accept);
        }
        if (Enabled(host, kNextButton)) {
            Click(GetDlgItem(host, kNextButton));
        } else if (Enabled(host, kFinishButton)) {
            Click(GetDlgItem(host, kFinishButton));
        }
    }
    DWORD code = 2;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    wprintf(L"demo: the setup ended with exit code %ld\n", static_cast<long>(code));
    return static_cast<int>(code);
}

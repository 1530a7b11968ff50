// Until the shared UI driver is in the tree: the few of its operations the
// journeys use, with the same names and contracts.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

// The condition is tested before the clock, so it is tried at least once even with a timeout of 0.
// The unsigned subtraction survives the wrap of GetTickCount: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (cond()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(20);
    }
}

namespace {
struct TopScan {
    DWORD pid;
    std::vector<HWND> found;
};
// Returns TRUE even after a match, since a process can have several top-level windows. Hidden ones
// are left out.
BOOL CALLBACK CollectTop(HWND w, LPARAM p) {
    TopScan* s = reinterpret_cast<TopScan*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == s->pid && IsWindowVisible(w)) s->found.push_back(w);
    return TRUE;
}
// With dialog set, the search goes by the dialog class and id is ignored.
struct ChildScan {
    int id;
    bool visibleOnly;
    bool dialog;
    HWND found;
};
// TRUE moves on to the next window and FALSE ends the search, so the first match wins; without
// one, found stays null.
BOOL CALLBACK FindChild(HWND w, LPARAM p) {
    ChildScan* s = reinterpret_cast<ChildScan*>(p);
    if (s->visibleOnly && !IsWindowVisible(w)) return TRUE;
    if (s->dialog) {
        WCHAR cls[64];
        GetClassNameW(w, cls, 64);
        if (wcscmp(cls, L"#32770") != 0) return TRUE;
    } else if (GetDlgCtrlID(w) != s->id) {
        return TRUE;
    }
    s->found = w;
    return FALSE;
}
}  // namespace

std::vector<HWND> TopWindows(DWORD pid) {
    TopScan s{pid, {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// EnumChildWindows also visits nested children, so a control on a page inside the wizard is found
// from the wizard's own window.
HWND FindControl(HWND parent, int id, const wchar_t*, bool visibleOnly) {
    ChildScan s{id, visibleOnly, false, nullptr};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Only visible dialogs count, so a hidden page is passed over.
HWND FindChildDialog(HWND parent) {
    ChildScan s{0, true, true, nullptr};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::wstring ClassName(HWND w) {
    WCHAR cls[256];
    int n = GetClassNameW(w, cls, 256);
    return std::wstring(cls, n > 0 ? n : 0);
}

// Sends the messages itself, because GetWindowText cannot read a control's text in another
// process. A window that hangs gives an empty string instead of blocking the test.
std::wstring Text(HWND w) {
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len)) return L"";
    // One more than the length, for the terminator, which got does not count.
    std::vector<WCHAR> buf(len + 1);
    DWORD_PTR got = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(buf.data()),
                        SMTO_ABORTIFHUNG, 5000, &got);
    return std::wstring(buf.data(), got);
}

bool IsEnabled(HWND w) { return IsWindowEnabled(w) != FALSE; }

// A timeout leaves r at 0, which reads as not checked.
bool IsChecked(HWND b) {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(b, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
    return r == BST_CHECKED;
}

// Gives 0 on a timeout, so a wait for a minimum position just goes on.
int ProgressPosition(HWND bar) {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
    return int(r);
}

void ClickReal(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    int cx = GetSystemMetrics(SM_CXSCREEN) - 1, cy = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT in[3] = {};
    in[0].type = INPUT_MOUSE;
    // Absolute mouse input runs from 0 to 65535 across the primary screen, whatever its
    // resolution: on a width of 1024, x = 512 becomes 512 * 65535 / 1023 = 32799.
    in[0].mi.dx = x * 65535 / cx;
    in[0].mi.dy = y * 65535 / cy;
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].type = INPUT_MOUSE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[2].type = INPUT_MOUSE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // The move goes first with a pause after it, so the pointer has arrived before the button goes
    // down. As real input, the click reaches whatever window is at that point.
    SendInput(1, &in[0], sizeof(INPUT));
    Sleep(30);
    SendInput(2, &in[1], sizeof(INPUT));
    Sleep(30);
}

void AltF4Real(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    SetCursorPos((r.left + r.right) / 2, r.top + 5);
    INPUT in[4] = {};
    for (INPUT& i : in) i.type = INPUT_KEYBOARD;
    // Alt goes down first and comes up last, so that F4 counts as Alt+F4 and no key stays held.
    in[0].ki.wVk = VK_MENU;
    in[1].ki.wVk = VK_F4;
    in[2].ki.wVk = VK_F4;
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].ki.wVk = VK_MENU;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, in, sizeof(INPUT));
    Sleep(30);
}

}  // namespace ui

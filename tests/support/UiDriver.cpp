/*
 * Finds a program's windows and controls, reads their state and works them through messages or
 * simulated input. Searches pass a struct through the enumeration callbacks, and the waiting
 * variants repeat a search through WaitUntil until it hits or time runs out. Text, check, progress
 * and combo reads go through Send, which limits the time spent on each message. The functions
 * ending in Real use the system's input instead, so they depend on pointer position and keyboard
 * focus.
 */
#include "UiDriver.h"

#include <commctrl.h>

namespace ui {
namespace {

constexpr DWORD kPollMs = 20;
constexpr DWORD kSendTimeoutMs = 5000;

// A null cls or caption matches any window.
struct TopSearch {
    DWORD pid;
    const wchar_t* cls;
    const wchar_t* caption;
    std::vector<HWND> found;
};

// Keeps going after a match, so found lists the matches in enumeration order. Class and caption
// must match exactly, case included. The caption comes last because reading it sends messages to
// the window.
BOOL CALLBACK CollectTop(HWND window, LPARAM param) {
    TopSearch* search = reinterpret_cast<TopSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
    if (search->cls && ClassName(window) != search->cls) return TRUE;
    if (search->caption && Text(window) != search->caption) return TRUE;
    search->found.push_back(window);
    return TRUE;
}

struct ChildSearch {
    int id;
    const wchar_t* cls;
    bool visibleOnly;
    HWND found;
};

// Stops at the first match. An id of -1 accepts any control, and the class is compared without
// regard to case. EnumChildWindows also visits nested children, so controls inside a child dialog
// are found too.
BOOL CALLBACK FindChild(HWND window, LPARAM param) {
    ChildSearch* search = reinterpret_cast<ChildSearch*>(param);
    if (search->id != -1 && GetDlgCtrlID(window) != search->id) return TRUE;
    if (search->cls && _wcsicmp(ClassName(window).c_str(), search->cls) != 0) return TRUE;
    if (search->visibleOnly && !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// Returns -1 on timeout or failure. Callers turn that into an empty text, an unchecked button or
// an empty list; for ComboSelection it looks the same as no selection.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &result))
        return -1;
    return LRESULT(result);
}

void SendMouse(DWORD flags, int x, int y) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // Absolute mouse positions run from 0 to 65535 across the primary screen, and half the width
    // is added for rounding. With a width of 1024, x = 512 gives (33553920 + 512) / 1023 = 32800.
    // The guard avoids dividing by zero.
    input.mi.dx = LONG((x * 65535LL + width / 2) / (width > 1 ? width - 1 : 1));
    input.mi.dy = LONG((y * 65535LL + height / 2) / (height > 1 ? height - 1 : 1));
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

void MoveOver(HWND window) {
    RECT r = ClientRectOnScreen(window);
    SendMouse(MOUSEEVENTF_MOVE, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Sleep(50);
}

void SendKey(WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

}  // namespace

// The condition is tried before the clock, so a timeout of 0 still checks once. The unsigned
// difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (cond()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(kPollMs);
    }
}

std::vector<HWND> TopWindows(DWORD pid) {
    TopSearch search{pid, nullptr, nullptr, {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindTopWindow(DWORD pid, const wchar_t* cls, const wchar_t* caption) {
    TopSearch search{pid, cls, caption, {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&search));
    return search.found.empty() ? nullptr : search.found.front();
}

HWND WaitForTopWindow(DWORD pid, const wchar_t* cls, const wchar_t* caption, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopWindow(pid, cls, caption)) != nullptr; }, timeoutMs);
    return found;
}

HWND FindControl(HWND parent, int id, const wchar_t* cls, bool visibleOnly) {
    ChildSearch search{id, cls, visibleOnly, nullptr};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForControl(HWND parent, int id, DWORD timeoutMs, const wchar_t* cls) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindControl(parent, id, cls, false)) != nullptr; }, timeoutMs);
    return found;
}

// Looks at direct children only, unlike FindControl.
HWND FindChildDialog(HWND parent) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassName(child) == L"#32770" && IsWindowVisible(child)) return child;
    return nullptr;
}

std::wstring ClassName(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

// Asks by message because GetWindowTextW does not fetch the text of controls in another process.
// The buffer has one character more for the terminator, which the resize drops.
std::wstring Text(HWND window) {
    LRESULT length = Send(window, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return std::wstring();
    std::wstring text(size_t(length) + 1, L'\0');
    LRESULT got = Send(window, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}

bool IsEnabled(HWND window) {
    return IsWindowEnabled(window) != FALSE;
}

bool IsVisible(HWND window) {
    return IsWindowVisible(window) != FALSE;
}

bool IsChecked(HWND button) {
    return Send(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int ProgressPosition(HWND bar) {
    return int(Send(bar, PBM_GETPOS, 0, 0));
}

std::vector<std::wstring> ComboEntries(HWND combo) {
    std::vector<std::wstring> entries;
    LRESULT count = Send(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = Send(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
        // An entry whose length cannot be read is still added, so list positions stay equal to
        // combo indexes.
        if (length < 0) length = 0;
        std::wstring text(size_t(length) + 1, L'\0');
        LRESULT got = Send(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(got > 0 ? size_t(got) : 0);
        entries.push_back(text);
    }
    return entries;
}

int ComboSelection(HWND combo) {
    return int(Send(combo, CB_GETCURSEL, 0, 0));
}

RECT ClientRectOnScreen(HWND window) {
    RECT r = {};
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void ClickReal(HWND window) {
    RECT r = ClientRectOnScreen(window);
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    SendMouse(MOUSEEVENTF_MOVE, x, y);
    Sleep(30);
    // The button events carry no move flag, so they land where the first event left the pointer.
    SendMouse(MOUSEEVENTF_LEFTDOWN, x, y);
    Sleep(30);
    SendMouse(MOUSEEVENTF_LEFTUP, x, y);
    Sleep(30);
}

// The window only decides where the pointer goes; the key itself reaches whatever has the keyboard
// focus.
void PressKeyReal(HWND window, WORD vk) {
    MoveOver(window);
    SendKey(vk, false);
    SendKey(vk, true);
    Sleep(30);
}

void AltF4Real(HWND window) {
    MoveOver(window);
    SendKey(VK_MENU, false);
    // F4 goes down and up while Alt is held, and both are released so no key stays pressed for
    // later input.
    SendKey(VK_F4, false);
    SendKey(VK_F4, true);
    SendKey(VK_MENU, true);
    Sleep(30);
}

// Posted, so the test goes on even when the click opens a modal dialog.
void Click(HWND button) {
    PostMessageW(button, BM_CLICK, 0, 0);
}

void SelectComboEntry(HWND combo, int index) {
    // CB_SETCURSEL does not notify the parent, so the notification is posted by hand, after the
    // selection is in place for its handler to read.
    Send(combo, CB_SETCURSEL, WPARAM(index), 0);
    PostMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

}  // namespace ui

// Drives the windows of a process (the test's own or a child's) the way a
// user would: finds them by class, caption and control id, waits for them,
// reads their texts and states, and presses buttons and keys, with real
// input (SendInput) or with posted BM_CLICK.
//
//   HWND host = ui::WaitForTopWindow(child.Pid(), L"#32770", L"Setup", 10000);
//   HWND next = ui::WaitForControl(host, 1007, 5000);
//   ui::ClickReal(next);                       // mouse at its centre
//   ui::WaitUntil([&] { return ui::IsEnabled(next); }, 5000);
//
// Message boxes are answered by MessageBoxWatcher; this driver does not
// touch them. Real input goes to the one X display of the test session:
// tests that use it must not run at once (CTest RESOURCE_LOCK real_input).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

// Polls cond every 20 ms until it holds; false when timeoutMs passed.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs);

// A visible top-level window of process pid with that class (null: any)
// and caption (null: any).
HWND FindTopWindow(DWORD pid, const wchar_t* cls, const wchar_t* caption);
HWND WaitForTopWindow(DWORD pid, const wchar_t* cls, const wchar_t* caption, DWORD timeoutMs);
// Every visible top-level window of the process, in z-order.
std::vector<HWND> TopWindows(DWORD pid);

// A descendant of parent with the control id (and class, null: any); with
// visibleOnly, hidden ones are passed over.
HWND FindControl(HWND parent, int id, const wchar_t* cls = nullptr, bool visibleOnly = false);
HWND WaitForControl(HWND parent, int id, DWORD timeoutMs, const wchar_t* cls = nullptr);
// The visible child dialog (class "#32770") of parent: a wizard's page.
HWND FindChildDialog(HWND parent);

std::wstring ClassName(HWND window);
std::wstring Text(HWND window);  // WM_GETTEXT, across processes too
bool IsEnabled(HWND window);
bool IsVisible(HWND window);     // the window and all its parents
bool IsChecked(HWND button);     // BM_GETCHECK
int ProgressPosition(HWND bar);  // PBM_GETPOS
std::vector<std::wstring> ComboEntries(HWND combo);
int ComboSelection(HWND combo);  // CB_GETCURSEL
RECT ClientRectOnScreen(HWND window);

// Real input: the mouse moves to the centre of the window and clicks it.
void ClickReal(HWND window);
// Real input: the mouse rests over window (keys go where the pointer is on
// an X display without a window manager), then the keys are pressed.
void PressKeyReal(HWND window, WORD vk);
void AltF4Real(HWND window);
// Posted BM_CLICK: for single-page tests where focus does not matter.
void Click(HWND button);
// Selects a combo box entry and tells its dialog, as a user's choice does.
void SelectComboEntry(HWND combo, int index);

}  // namespace ui

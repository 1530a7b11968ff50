// Until the shared UI driver is in the tree: the declarations of the few of
// its operations the journeys use (standin/UiStandIn.cpp).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs);
std::vector<HWND> TopWindows(DWORD pid);
HWND FindControl(HWND parent, int id, const wchar_t* cls = nullptr, bool visibleOnly = false);
HWND FindChildDialog(HWND parent);
std::wstring ClassName(HWND window);
std::wstring Text(HWND window);
bool IsEnabled(HWND window);
bool IsChecked(HWND button);
int ProgressPosition(HWND bar);
void ClickReal(HWND window);
void AltF4Real(HWND window);
}  // namespace ui

#include "wizard/FatalError.h"

#include <cstdarg>

#include "install/services/FormatBounded.h"
#include "wizard/WizardFramework.h"

namespace {

BOOL CALLBACK DisableOne(HWND window, LPARAM) {
    EnableWindow(window, FALSE);
    return TRUE;  // go on: the enumeration reaches every descendant
}

}  // namespace

void FatalErrorV(const WCHAR* format, va_list args) {
    // Nothing may go on in the wizard while the box is up, from this thread
    // or the other one.
    if (g_WizardWnd) {
        EnableWindow(g_WizardWnd, FALSE);
        EnumChildWindows(g_WizardWnd, DisableOne, 0);
    }
    WCHAR message[kFatalErrorChars];
    FormatBoundedV(message, kFatalErrorChars, format, args);  // a cut text is still shown
    MessageBoxW(g_MainWnd, message, L"Error!", MB_OK | MB_ICONERROR);
    ExitProcess(0);
}

void FatalError(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    FatalErrorV(format, args);
}

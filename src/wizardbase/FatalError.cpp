#include "wizardbase/FatalError.h"

#include <cstdarg>

#include "services/FormatBounded.h"
#include "services/StringEdit.h"
#include "wizardbase/WizardFramework.h"

namespace {

BOOL CALLBACK DisableOne(HWND window, LPARAM) {
    EnableWindow(window, FALSE);
    return TRUE;  // go on: the enumeration reaches every descendant
}

[[noreturn]] void ShowAndExit(const WCHAR* message, UINT exitCode = 0) {
    // Nothing may go on in the wizard while the box is up, from this thread
    // or the other one.
    if (g_WizardWnd) {
        EnableWindow(g_WizardWnd, FALSE);
        EnumChildWindows(g_WizardWnd, DisableOne, 0);
    }
    MessageBoxW(g_MainWnd, message, L"Error!", MB_OK | MB_ICONERROR);
    ExitProcess(exitCode);
}

}  // namespace

void FatalErrorV(const WCHAR* format, va_list args) {
    WCHAR message[kFatalErrorChars];
    FormatBoundedV(message, kFatalErrorChars, format, args);  // a cut text is still shown
    ShowAndExit(message);
}

void FatalErrorWithText(const WCHAR* text, const WCHAR* argument) {
    WCHAR message[kFatalErrorChars];
    FormatWithText(message, kFatalErrorChars, text, argument);  // a cut text is still shown
    ShowAndExit(message);
}

void FatalErrorMessage(const WCHAR* message) {
    ShowAndExit(message);
}

void FatalErrorMessageWithExitCode(const WCHAR* message, UINT exitCode) {
    ShowAndExit(message, exitCode);
}

void FatalError(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    FatalErrorV(format, args);
}

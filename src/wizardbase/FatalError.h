// The one way an unrecoverable error ends the setup.
#pragma once

#include <windows.h>

// Longest message shown, terminator included; longer texts are cut.
constexpr int kFatalErrorChars = 256;

// Disables the wizard host and all its descendants, shows the message
// (printf-style, UTF-16 conventions of the C runtime: %s is a wide text) in
// an error box captioned "Error!" owned by g_MainWnd, and ends the process
// with exit code 0 once the box is dismissed. Nothing is rolled back.
// Callable from any thread.
[[noreturn]] void FatalError(const WCHAR* format, ...);

// The same with an argument list.
[[noreturn]] void FatalErrorV(const WCHAR* format, va_list args);

// The same for a localised text, which is never a format: its %s (or %S)
// become argument and %% a percent sign; any other % stays as written.
[[noreturn]] void FatalErrorWithText(const WCHAR* text, const WCHAR* argument);

// The same for a message already made, shown as written (of any length).
[[noreturn]] void FatalErrorMessage(const WCHAR* message);

// The same, ending the process with exitCode.
[[noreturn]] void FatalErrorMessageWithExitCode(const WCHAR* message, UINT exitCode);

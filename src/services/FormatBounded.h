// printf-style formatting that never writes past its buffer.
#pragma once

#include <windows.h>

#include <cstdarg>

// printf-style UTF-16 formatting with the C runtime's conventions (%s is a
// UTF-16 text, %S an 8-bit one). The result always ends inside the buffer:
// a text that does not fit is cut and false is returned.
bool FormatBounded(WCHAR* buffer, int capacity, const WCHAR* format, ...);
bool FormatBoundedV(WCHAR* buffer, int capacity, const WCHAR* format, va_list args);

#include <windows.h>

#include <cstdarg>
#include <cwchar>

#include "services/FormatBounded.h"

bool FormatBoundedV(WCHAR* buffer, int capacity, const WCHAR* format, va_list args) {
    if (capacity <= 0) return false;
    // The C runtime's own formatter, for its %s / %S conventions. It writes
    // no terminator when the text fills the count, so one is always added.
    int n = _vsnwprintf(buffer, size_t(capacity - 1), format, args);
    buffer[capacity - 1] = 0;
    if (n < 0) {
        return false;
    }
    buffer[n] = 0;
    return true;
}

bool FormatBounded(WCHAR* buffer, int capacity, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = FormatBoundedV(buffer, capacity, format, args);
    va_end(args);
    return ok;
}

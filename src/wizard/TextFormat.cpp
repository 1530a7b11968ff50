/*
 * Expands a text format with a single argument in one pass over the format; the inserted argument
 * is not scanned again for "%".
 */
#include "wizard/Wizard.h"

void FormatWithText(WCHAR* buffer, size_t capacity, const WCHAR* format, const WCHAR* argument) {
    if (!buffer || capacity == 0) return;
    size_t out = 0;
    auto put = [&](WCHAR c) {
        // One place is kept for the terminator: with capacity 4, "abcdef" becomes "abc".
        if (out + 1 < capacity) buffer[out++] = c;
    };
    for (const WCHAR* p = format ? format : L""; *p; ++p) {
        if (p[0] == L'%' && (p[1] == L's' || p[1] == L'S')) {
            for (const WCHAR* a = argument ? argument : L""; *a; ++a) put(*a);
            ++p;
        } else if (p[0] == L'%' && p[1] == L'%') {
            put(L'%');
            ++p;
        } else {
            put(*p);
        }
    }
    buffer[out] = 0;
}

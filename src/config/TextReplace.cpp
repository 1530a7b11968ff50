/*
 * Replaces a needle throughout a buffer, resuming after the inserted text or, when ReplaceRange
 * refuses, after the needle left in place.
 */
#include "config/TextReplace.h"
#include "install/services/StringEdit.h"

#include <cwchar>


void ReplaceEveryBounded(const wchar_t* needle, const wchar_t* replacement, wchar_t* text,
                         size_t capacity) {
    size_t needleLength = wcslen(needle);
    // An empty needle matches everywhere, and a refused replacement would then never advance pos.
    if (needleLength == 0) return;
    size_t replacementLength = wcslen(replacement);
    size_t pos = 0;
    while (const wchar_t* hit = wcsstr(text + pos, needle)) {
        size_t start = static_cast<size_t>(hit - text);
        if (ReplaceRange(start, needleLength, replacement, text, capacity))
            pos = start + replacementLength;
        else
            pos = start + needleLength;
    }
}

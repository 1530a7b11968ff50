#include "config/AnsiText.h"

#include <windows.h>

bool ConvertWideToAnsi(const FSWCHAR* text, char* out, size_t outSize) {
    if (outSize == 0) return false;
    int room = outSize > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(outSize);
    BOOL usedDefault = FALSE;
    // Windows refuses the default-character report and the no-best-fit flag
    // for UTF-8. Elsewhere best fit must be off: it would turn a character the
    // code page lacks into a look-alike ("ō" into "o") and so name another file.
    bool utf8 = GetACP() == CP_UTF8;
    BOOL* report = utf8 ? nullptr : &usedDefault;
    DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(CP_ACP, flags, text, -1, out, room, nullptr, report);
    if (n <= 0 || usedDefault) {
        out[0] = 0;
        return false;
    }
    return true;
}

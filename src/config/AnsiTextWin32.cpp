#include "config/AnsiText.h"

#include <windows.h>

bool ConvertWideToAnsi(const FSWCHAR* text, char* out, size_t outSize) {
    if (outSize == 0) return false;
    int room = outSize > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(outSize);
    BOOL usedDefault = FALSE;
    // Windows refuses the default-character report for UTF-8.
    BOOL* report = GetACP() == CP_UTF8 ? nullptr : &usedDefault;
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, room, nullptr, report);
    if (n <= 0 || usedDefault) {
        out[0] = 0;
        return false;
    }
    return true;
}

/*
 * Appends one tab-separated line per expectation to the check file, with the link's path first
 * turned into a Unix one by Wine's export; where that export is absent, nothing is recorded and
 * the result is false.
 */
#include "LinkChecks.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // n counts the terminator, so "ab" gives n = 3 and a string of 2.
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// Wine's own export: the Unix path of a Windows one, for the Unix reader.
std::string UnixPath(const std::wstring& path) {
    typedef char*(CDECL * UnixNameFn)(const WCHAR*);
    auto fn = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return std::string();
    char* unix = fn(path.c_str());
    if (!unix) return std::string();
    std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

}  // namespace

bool ExpectLinkField(const std::wstring& link, const char* field, const std::wstring& value) {
    const wchar_t* file = _wgetenv(L"ORVANE_LNK_CHECKS");
    std::string unix = UnixPath(link);
    if (!file || unix.empty()) return false;
    FILE* out = _wfopen(file, L"ab");
    if (!out) return false;
    bool ok = fprintf(out, "%s\t%s\t%s\n", unix.c_str(), field, Utf8(value).c_str()) > 0;
    // Closed first, so the file is released even after a failed write, and a failed flush counts
    // as well.
    return fclose(out) == 0 && ok;
}

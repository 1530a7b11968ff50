#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "services/WindowsVersion.h"

namespace {

struct PlatformName {
    const WCHAR* name;
    DWORD major;
    DWORD minor;
};

const PlatformName kPlatformNames[] = {
    {L"NT4", 4, 0}, {L"WIN2000", 5, 0}, {L"WINXP", 5, 1}, {L"SRV2003", 5, 2}, {L"VISTA", 6, 0},
};

// Each side of the "." is read from a copy of at most this many characters,
// so a long text cannot overflow the number.
constexpr size_t kVersionPartChars = 15;

int ReadVersionPart(const WCHAR* begin, size_t len) {
    WCHAR part[kVersionPartChars + 1];
    if (len > kVersionPartChars) len = kVersionPartChars;
    wmemcpy(part, begin, len);
    part[len] = 0;
    return _wtoi(part);
}

}  // namespace

bool GetWindowsVersion(DWORD* major, DWORD* minor) {
    OSVERSIONINFOW info = {};
    static_assert(sizeof(info) == 276, "OSVERSIONINFOW layout");
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&info)) return false;
#pragma GCC diagnostic pop
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        *major = info.dwMajorVersion;
        *minor = info.dwMinorVersion;
    } else {
        *major = 0;
        *minor = 0;
    }
    return true;
}

bool IsPlatformAtLeast(const WCHAR* required, bool inclusive) {
    DWORD major = 0, minor = 0;
    if (!GetWindowsVersion(&major, &minor)) return true;

    int reqMajor = -1, reqMinor = -1;
    for (const PlatformName& p : kPlatformNames) {
        if (_wcsicmp(required, p.name) == 0) {
            reqMajor = int(p.major);
            reqMinor = int(p.minor);
            break;
        }
    }
    if (reqMajor < 0 && swscanf(required, L"%d.%d", &reqMajor, &reqMinor) != 2) return false;

    // Signed compare: a negative required number is below every version.
    long long runMajor = major, runMinor = minor;
    if (runMajor != reqMajor) return runMajor > reqMajor;
    return inclusive ? runMinor >= reqMinor : runMinor > reqMinor;
}

bool IsVistaOrLater() {
    DWORD major = 0, minor = 0;
    return GetWindowsVersion(&major, &minor) && major >= 6;
}

uint32_t ParseProductVersion(const WCHAR* text) {
    const WCHAR* dot = wcschr(text, L'.');
    if (!dot) return 0;
    int first = ReadVersionPart(text, size_t(dot - text));
    int second = ReadVersionPart(dot + 1, wcslen(dot + 1));
    return (uint32_t(first) & 0xFFFF) << 16 | (uint32_t(second) & 0xFFFF);
}

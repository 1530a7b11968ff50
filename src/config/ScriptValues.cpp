/*
 * Parses numbers, flags and platform versions from 8-bit text, and holds the ordered list of
 * required script paths. ScanNumber, ParseNumber and the dotted version form share ScanDecimal,
 * which returns null when no digit follows the optional sign. It does not skip white space, so its
 * callers do that first.
 */
#include "config/ScriptValues.h"

#include "config/SetupScript.h"
#include "vornSys/AsciiCase.h"

const char* const g_RequiredScriptValues[kRequiredScriptValueCount + 1] = {
    "Languages/Default",
    "Version/ProductName",
    "Setup/LanguageSelectBitmap",
    "Setup/PathBitmap",
    "Setup/InstallEndBitmap",
    "Setup/Mutex",
    "Install/InstallFolder",
    "Install/StartMenuFolder",
    "Install/SaveGameFolder",
    "Install/DesktopShortcutName",
    "Install/CompanyRegkey",
    "Install/ProductRegkey",
    "Install/MinPlatformVersion",
    "Install/GameExeName",
    "Install/GameMutex",
    "Install/UninstallExe",
    "Install/DXInstall",
    "Install/NumDisks",
    nullptr,
};

namespace {

struct PlatformName {
    const char* name;
    PlatformVersion version;
};
constexpr PlatformName kPlatformNames[] = {
    {"NT4", {4, 0}}, {"WIN2000", {5, 0}}, {"WINXP", {5, 1}}, {"SRV2003", {5, 2}}, {"VISTA", {6, 0}},
};

// Decimal digits with an optional sign, at least one digit; stops at the
// first other character. Clamped to the 32-bit range.
const char* ScanDecimal(const char* p, int64_t* value) {
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return nullptr;
    int64_t v = 0;
    // Digits are no longer added once v exceeds INT32_MAX, which keeps the 64-bit value from
    // overflowing, but p still passes all of them. "99999999999" stops at 9999999999 and is then
    // clamped to 2147483647.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
    v = negative ? -v : v;
    // Clamping follows the sign, so "-2147483648" keeps its exact value.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *value = v;
    return p;
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

bool ScanNumber(const char* text, const char** rest) {
    if (!text) return false;
    while (IsSpace(*text)) ++text;
    int64_t value = 0;
    const char* end = ScanDecimal(text, &value);
    if (end && rest) *rest = end;
    return end != nullptr;
}

bool IsFlagTrue(const char* text) {
    return text && vorn::EqualsAsciiNoCase(text, "true");
}

int32_t ParseNumber(const char* text) {
    if (!text) return 0;
    while (IsSpace(*text)) ++text;
    int64_t value = 0;
    return ScanDecimal(text, &value) ? static_cast<int32_t>(value) : 0;
}

bool ParsePlatformVersion(const char* text, PlatformVersion* version) {
    if (!text) return false;
    for (const PlatformName& known : kPlatformNames) {
        if (vorn::EqualsAsciiNoCase(text, known.name)) {
            *version = known.version;
            return true;
        }
    }
    // "major.minor" as a scanf "%d.%d" reads it: white space before each
    // number, anything after the second.
    int64_t major = 0, minor = 0;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    p = ScanDecimal(p, &major);
    // The dot must directly follow the first number: "5. 1x" gives 5 and 1, while "5 .1" and "6"
    // fail.
    if (!p || *p != '.') return false;
    ++p;
    while (IsSpace(*p)) ++p;
    // Negative parts are refused before the casts to unsigned, and *version is written only after
    // both numbers have passed.
    if (!ScanDecimal(p, &minor) || major < 0 || minor < 0) return false;
    version->major = static_cast<uint32_t>(major);
    version->minor = static_cast<uint32_t>(minor);
    return true;
}

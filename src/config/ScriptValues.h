// The rules of the script's plain value types, without Win32 and without the
// XML tree, so that the setup and the product tools read values alike.
#pragma once

#include <cstdint>

// number: leading white space, an optional sign, decimal digits up to the
// first other character; no digits reads as 0. Values beyond the 32-bit
// range are clamped to it.
int32_t ParseNumber(const char* text);

// Whether the text holds a number with at least one digit (ParseNumber then
// reads it rather than falling back to 0); *rest is the first character after
// the digits.
bool ScanNumber(const char* text, const char** rest);

// flag: true only for "true" in any case.
bool IsFlagTrue(const char* text);

// platform version: "NT4", "WIN2000", "WINXP", "SRV2003", "VISTA" (any case)
// or "major.minor". False when null or not one of these.
struct PlatformVersion {
    uint32_t major;
    uint32_t minor;
};
bool ParsePlatformVersion(const char* text, PlatformVersion* version);

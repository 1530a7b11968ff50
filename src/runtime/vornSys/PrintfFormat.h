// Lets the compiler check printf-style arguments. MinGW builds use the C99
// formatter, so the GNU format rules apply there too.
#pragma once

#if defined(__MINGW32__)
#define VORN_PRINTF_FORMAT(fmtIndex, firstArg) \
    __attribute__((format(gnu_printf, fmtIndex, firstArg)))
#elif defined(__GNUC__)
#define VORN_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define VORN_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

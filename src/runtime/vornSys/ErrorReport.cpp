#include "vornSys/ErrorReport.h"

#include <cstdarg>
#include <cstdio>

#include "vornSys/Platform.h"
#include "vornSys/Trace.h"

namespace vorn {

void ErrorReport(const char* fmt, ...) {
    char text[kErrorReportBufferSize];
    va_list args;
    va_start(args, fmt);
    if (std::vsnprintf(text, sizeof(text), fmt, args) < 0) text[0] = '\0';
    va_end(args);

    char question[kErrorReportBufferSize + 32];
    std::snprintf(question, sizeof(question), "Error: %s\nContinue?", text);
    // Whatever was traced before the problem should be visible next to the box.
    FlushTraceOutput();
    if (!PlatformAskContinue(question)) PlatformBreak();
}

}  // namespace vorn

// Internal inconsistencies: asks "Error: <text>\nContinue?" (Yes/No).
// Yes returns to the caller; No stops in a breakpoint trap.
#pragma once

#include "vornSys/PrintfFormat.h"

namespace vorn {

enum : unsigned { kErrorReportBufferSize = 1024 };

void ErrorReport(const char* fmt, ...) VORN_PRINTF_FORMAT(1, 2);

}  // namespace vorn

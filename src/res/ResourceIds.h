// Resource and control ids shared by the resource script, the C++ code and
// the payload's resource script. Plain #defines: the resource compiler reads
// this file too.
#pragma once

// --- Payload archives and the wizard host's buttons ------------------------

#define IDR_FILESYS 107
#define IDR_LOCAL 115
#define IDR_SCREENSHOTS 116
#define IDR_SCRIPT 117

#define IDC_HOST_BACK 1006
#define IDC_HOST_NEXT 1007
#define IDC_HOST_CLOSE 1008
#define IDC_HOST_FINISH 1009

// The processor probes. GCC has no __try, so a vectored exception handler
// stands in for the structured handler: it acts only when the fault is at
// one of the probe instructions below, marks the probe as faulted and
// resumes after the instruction. Every other exception passes by untouched.
#include "core/ProcessorChecks.h"

#include <windows.h>

#include <cstdint>

// Each probe is one instruction between a start and an end label, then ret.
asm(".text\n"
    ".globl _OrvaneSseProbe\n"
    "_OrvaneSseProbe:\n"
    "    shufps $0, %xmm0, %xmm0\n"
    ".globl _OrvaneSseProbeEnd\n"
    "_OrvaneSseProbeEnd:\n"
    "    ret\n"
    ".globl _OrvaneMmxProbe\n"
    "_OrvaneMmxProbe:\n"
    "    emms\n"
    ".globl _OrvaneMmxProbeEnd\n"
    "_OrvaneMmxProbeEnd:\n"
    "    ret\n"
    ".globl _OrvaneFaultProbe\n"
    "_OrvaneFaultProbe:\n"
    "    ud2\n"
    ".globl _OrvaneFaultProbeEnd\n"
    "_OrvaneFaultProbeEnd:\n"
    "    ret\n");

extern "C" {
void OrvaneSseProbe();
void OrvaneMmxProbe();
void OrvaneFaultProbe();
extern const char OrvaneSseProbeEnd[];
extern const char OrvaneMmxProbeEnd[];
extern const char OrvaneFaultProbeEnd[];
}

namespace {

struct Probe {
    void (*run)();
    const char* end;
};

const Probe kSse = {OrvaneSseProbe, OrvaneSseProbeEnd};
const Probe kMmx = {OrvaneMmxProbe, OrvaneMmxProbeEnd};
const Probe kFault = {OrvaneFaultProbe, OrvaneFaultProbeEnd};

const Probe* g_SseProbe = &kSse;
const Probe* g_MmxProbe = &kMmx;

// The probe running now; only the user-interface thread probes.
const Probe* volatile g_Active = nullptr;
volatile bool g_Faulted = false;

LONG CALLBACK SkipProbeFault(EXCEPTION_POINTERS* info) {
    const Probe* probe = g_Active;
    if (!probe) return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* context = info->ContextRecord;
    if (context->Eip != reinterpret_cast<uintptr_t>(probe->run)) return EXCEPTION_CONTINUE_SEARCH;
    g_Faulted = true;
    context->Eip = reinterpret_cast<uintptr_t>(probe->end);
    return EXCEPTION_CONTINUE_EXECUTION;
}

bool RunProbe(const Probe* probe) {
    PVOID handler = AddVectoredExceptionHandler(1, SkipProbeFault);
    if (!handler) return false;  // without a handler a fault would end the process
    g_Faulted = false;
    g_Active = probe;
    probe->run();
    g_Active = nullptr;
    RemoveVectoredExceptionHandler(handler);
    return !g_Faulted;
}

}  // namespace

bool IsSseSupported() {
    return RunProbe(g_SseProbe);
}

bool IsMmxSupported() {
    return RunProbe(g_MmxProbe);
}

bool RunFaultingProbe() {
    return RunProbe(&kFault);
}

void UseFaultingProbesForTest(bool sse, bool mmx) {
    g_SseProbe = sse ? &kFault : &kSse;
    g_MmxProbe = mmx ? &kFault : &kMmx;
}

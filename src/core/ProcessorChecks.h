// Whether the processor runs SSE and MMX instructions: each is tried once,
// and a fault of that one instruction counts as "not supported".
#pragma once

bool IsSseSupported();
bool IsMmxSupported();

// For tests: runs an instruction that always faults (ud2) through the same
// probe; false when the fault was caught and skipped.
bool RunFaultingProbe();
// For tests: makes IsSseSupported / IsMmxSupported run the faulting
// instruction instead of their own, so that their refusals can be seen on
// any machine.
void UseFaultingProbesForTest(bool sse, bool mmx);

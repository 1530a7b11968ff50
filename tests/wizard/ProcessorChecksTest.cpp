// The processor probes: both extensions run here, and an instruction that
// always faults is caught and skipped at the probe alone.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/ProcessorChecks.h"

namespace {

volatile LONG g_Outer = 0;

LONG CALLBACK CountFault(EXCEPTION_POINTERS*) {
    InterlockedIncrement(&g_Outer);
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(ProcessorChecksTest, TheProbesRunAndAFaultIsSkipped) {
    EXPECT_TRUE(IsSseSupported());
    EXPECT_TRUE(IsMmxSupported());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(RunFaultingProbe());
    // The probes work again afterwards: nothing of the fault stays.
    EXPECT_TRUE(IsSseSupported());

    struct Case {
        bool sse, mmx;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        UseFaultingProbesForTest(c.sse, c.mmx);
        EXPECT_EQ(IsSseSupported(), !c.sse);
        EXPECT_EQ(IsMmxSupported(), !c.mmx);
    }
}

TEST(ProcessorChecksTest, OtherHandlersStillSeeTheProbeFaultFirstOrNotAtAll) {
    // A handler of the program's own, added before: the probe's handler is
    // put first, so the fault is skipped before anyone else is asked.
    g_Outer = 0;
    PVOID outer = AddVectoredExceptionHandler(0, CountFault);
    EXPECT_FALSE(RunFaultingProbe());
    RemoveVectoredExceptionHandler(outer);
    EXPECT_EQ(g_Outer, 0);
}

}  // namespace

// An abort the runtime acts on breaks into the crash report; without a
// crash handler for the break, the process ends with 194.
#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"
#include "tests/runtime/runtime_test_support.h"

using ActingTimerPosixDeathTest = RuntimeTest;

TEST_F(ActingTimerPosixDeathTest, AbortWithoutACrashHandlerEndsWith194) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rt.config.options.act_on_control = 1;
    ASSERT_TRUE(shm.control.put("<abort/>"));
    EXPECT_EXIT(
        {
            tick();
            // Not reached: the tick ends the process.
            exit(diagnostics_is_aborted() ? 3 : 4);
        },
        testing::ExitedWithCode(194), "");
}

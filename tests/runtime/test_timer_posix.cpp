// The timer's POSIX side: an abort the runtime acts on breaks into the
// crash report, and without a crash handler for the break the process ends
// with 194; a repeated start-up starts no second timer thread.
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

// A repeated start-up keeps the timer that runs: a second timer thread
// would count every tick twice and race the first for the channels.
TEST(TimerThread, ASecondStartKeepsTheTimerThatRuns) {
    // Its timer runs for the rest of the test program: a runtime without a
    // client, never freed.
    RUNTIME* rt = new RUNTIME;
    rt->config.standalone = true;
    rt->config.options.keep_normal_priority = 1;
    ASSERT_TRUE(rt->alarm.open(rt->config.segment));
    int before = test_support::entry_count("/proc/self/task");
    ASSERT_EQ(rt->start_timer_thread(), 0);
    for (int i = 0; i < 3000 && rt->shared.timer_thread_id == 0; i++) noxta_sleep_for(0.01);
    ASSERT_NE(rt->shared.timer_thread_id, 0u);
    EXPECT_EQ(test_support::entry_count("/proc/self/task"), before + 1);
    ASSERT_EQ(rt->start_timer_thread(), 0);
    noxta_sleep_for(0.1);
    EXPECT_EQ(test_support::entry_count("/proc/self/task"), before + 1);
}

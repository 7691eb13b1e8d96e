// POSIX only: CPU time of another process, read from /proc.
#include <gtest/gtest.h>

#include "common/process.h"
#include "platform_test_support.h"

namespace {

using ProcessPosixTest = CHILDREN_TEST;

TEST_F(ProcessPosixTest, CpuSecondsOfAChildThatWorkedAndOfOneThatWorks) {
    CHILD_PROCESS& idle = start({"burn", "0.3", "pidfile", dir.file("pid"), "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid")), 0u);
    double seconds = -1;
    ASSERT_EQ(process_cpu_seconds(idle.handle, seconds), 0);
    EXPECT_GE(seconds, 0.28);
    EXPECT_LT(seconds, 1.5);
    CHILD_PROCESS& busy = start({"pidfile", dir.file("pid2"), "burn", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid2")), 0u);
    double before = 0, after = 0;
    ASSERT_EQ(process_cpu_seconds(busy.handle, before), 0);
    // Within 30 s, for a machine busy with other tests.
    for (int i = 0; i < 300 && after - before <= 0.3; i++) {
        noxta_sleep_for(0.1);
        ASSERT_EQ(process_cpu_seconds(busy.handle, after), 0);
    }
    EXPECT_GT(after - before, 0.3);
}

}  // namespace

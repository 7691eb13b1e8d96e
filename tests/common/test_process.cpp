/*
 * Checks the process helpers against the live system: time conversions and clocks, sleeping, CPU
 * time, ending, pausing and querying processes, and error texts. The conversion and error text
 * tests need no second process, while the ChildTest cases start a test child whose words are the
 * steps it performs. Where a child must have reached some step, the test first waits for its pid
 * file, and only then acts on its pid or handle. CPU checks compare two readings with wide
 * margins, since load on the machine shifts them.
 */
#include "common/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/filetime.h"
#include "common/own_process.h"
#include "common/process_tree.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

TEST(ProcessClock, FiletimeOfUnixEpochIsZero) {
    // FILETIME counts ticks of 100 ns from 1601, and this constant is the count at the start of
    // 1970. 15000000 ticks later is therefore 1.5 s.
    EXPECT_NEAR(filetime_ticks_to_seconds(116444736000000000ull), 0.0, 1e-6);
    EXPECT_NEAR(filetime_ticks_to_seconds(116444736000000000ull + 15000000ull), 1.5, 1e-6);
}

TEST(ProcessClock, FiletimeCountsConvertBothWays) {
    const uint64_t epoch = 116444736000000000ull;
    // The low 32 bits are the first argument and the high 32 bits the second; swapped halves would
    // give 0x89abcdef01234567.
    EXPECT_EQ(filetime_ticks(0x89abcdefu, 0x01234567u), 0x0123456789abcdefull);
    struct CASE {
        uint64_t ticks;
        // Whole seconds drop the fraction, so 1.5 s after the epoch gives 1. Times before 1970
        // come out negative, down to -11644473600 for tick 0.
        int64_t unix_seconds;
    } cases[] = {{epoch, 0}, {epoch + 15000000ull, 1}, {epoch - 10000000ull, -1}, {0, -11644473600LL}};
    for (const CASE& c : cases) EXPECT_EQ(filetime_ticks_to_unix_seconds(c.ticks), c.unix_seconds) << c.ticks;
    EXPECT_EQ(unix_seconds_to_filetime_ticks(1), epoch + 10000000ull);
    // One second before tick 0 has no unsigned count, so the result is held at 0 and does not wrap
    // to a huge value.
    EXPECT_EQ(unix_seconds_to_filetime_ticks(-11644473601LL), 0u);  // before 1601
    // A duration has no epoch to subtract: 25000000 / 10000000 = 2.5.
    EXPECT_DOUBLE_EQ(filetime_ticks_to_duration(25000000ull), 2.5);
}

TEST(ProcessClock, WallClockAgreesWithSystemClock) {
    double expected = std::chrono::duration<double>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    EXPECT_NEAR(wall_clock_seconds(), expected, 0.5);
}

TEST(ProcessSleep, MillisecondsAreTruncated) {
    struct CASE {
        double seconds;
        // 1.9999 s is 1999.9 ms and is cut to 1999, not rounded to 2000. Negative times must give
        // 0, as the result is unsigned.
        uint32_t ms;
    } cases[] = {{0.0005, 0}, {0.0, 0}, {-3.0, 0}, {0.001, 1}, {1.9999, 1999}, {2.0, 2000}};
    for (const CASE& c : cases) EXPECT_EQ(sleep_milliseconds(c.seconds), c.ms) << c.seconds;
}

TEST(ProcessSleep, SleepBlocksForTheTime) {
    double start = monotonic_seconds();
    noxta_sleep_for(0.25);
    // The bound is 10 ms under the requested time, to allow for coarse timers.
    EXPECT_GE(monotonic_seconds() - start, 0.24);
}

using ChildTest = CHILDREN_TEST;

TEST(ProcessCpu, CpuSecondsOfOwnProcessGrowWithWork) {
    double before = -1;
    ASSERT_EQ(process_cpu_seconds(current_process_handle(), before), 0);
    // Writes to a volatile must be carried out, so the compiler cannot drop the loop that uses up
    // the CPU time.
    volatile double sink = 0;
    double after = before;
    double give_up_at = deadline_in(20);
    // The deadline ends the loop even if the CPU figure never moves; the check after it then
    // fails.
    while (after - before < 0.1 && monotonic_seconds() < give_up_at) {
        for (int i = 0; i < 100000; i++) sink = sink + i;
        ASSERT_EQ(process_cpu_seconds(current_process_handle(), after), 0);
    }
    EXPECT_GE(after - before, 0.1);
}

TEST(ProcessCpu, UnusableProcessGivesMinusOneAndLeavesValue) {
    double seconds = 42.0;
    EXPECT_EQ(process_cpu_seconds((PLATFORM_HANDLE)0, seconds), -1);
    // A caller may keep its last good figure, because a failed read does not touch the output.
    EXPECT_EQ(seconds, 42.0);
}

TEST_F(ChildTest, TerminatePassesOverGoneProcessesAndKillsTheRest) {
    terminate_pids({});
    CHILD_PROCESS& gone = start({"exit", "0"});
    uint32_t gone_pid = gone.pid;
    int status;
    ASSERT_TRUE(gone.wait(20, status));
    CHILD_PROCESS& sleeper = start({"pidfile", dir.file("pid"), "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid")), 0u);
    // The sleeper comes last on purpose: neither the ended process nor id 0 may stop the pass
    // before it gets there.
    terminate_pids({gone_pid, 0, sleeper.pid});
    ASSERT_TRUE(sleeper.wait(20, status));
    EXPECT_EQ(status, PLATFORM_IS_WIN32 ? 0 : 128 + 9);  // exit code 0 / SIGKILL
}

TEST_F(ChildTest, AChildIsAliveWhileItRunsAndGoneOnceItHasEnded) {
    CHILD_PROCESS& sleeper = start({"pidfile", dir.file("pid"), "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid")), 0u);
    uint32_t pid = sleeper.pid;
    EXPECT_EQ(process_state(pid), PROCESS_ALIVE);
    EXPECT_TRUE(process_is_running(pid));
    terminate_pids({pid});
    int status;
    // Ending a process may take a moment after the request, so the state is looked at only after
    // the wait.
    ASSERT_TRUE(sleeper.wait(20, status));
    EXPECT_EQ(process_state(pid), PROCESS_GONE);
    EXPECT_FALSE(process_is_running(pid));
    EXPECT_EQ(process_state(0), PROCESS_GONE);
}

// The child burns CPU without pause; while suspended its CPU time stands.
// Measured from the system's process list: Wine's GetProcessTimes reads no
// time for another process while it computes.
TEST_F(ChildTest, SuspendedProcessUsesNoCpuUntilResumed) {
    CHILD_PROCESS& child = start({"pidfile", dir.file("pid"), "burn", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid")), 0u);
    EXPECT_EQ(pause_or_resume_process(child.pid, false), 0);
    auto cpu = [&] { return tree_cpu_seconds(child.pid); };
    EXPECT_TRUE(stands_still(cpu, 0.7, 0.05));
    // The baseline is read while the child is still paused, so the growth checked below comes from
    // after the resume.
    double during = cpu();
    EXPECT_EQ(pause_or_resume_process(child.pid, true), 0);
    // Within 30 s, for a machine busy with other tests.
    EXPECT_TRUE(wait_for([&] { return cpu() - during > 0.2; }, 30, 0.1));
}

TEST_F(ChildTest, PauseOfExitedProcessDoesNothing) {
    CHILD_PROCESS& child = start({"exit", "0"});
    uint32_t pid = child.pid;
    int status;
    ASSERT_TRUE(child.wait(20, status));
    // An ended process counts as success in both directions, so callers need not check first
    // whether it still runs.
    EXPECT_EQ(pause_or_resume_process(pid, false), 0);
    EXPECT_EQ(pause_or_resume_process(pid, true), 0);
}

TEST(ProcessErrorText, KnownCodeGivesSystemTextAndHexCode) {
    char buf[256];
    std::string text = windows_error_text(2, buf, sizeof buf);
    // Guards the substr calls below: on a text shorter than 6 characters, size() - 6 would wrap
    // around and substr would throw.
    ASSERT_GT(text.size(), std::string(" (0x2)").size());
    EXPECT_EQ(text.substr(text.size() - 6), " (0x2)");
    EXPECT_NE(text.substr(0, text.size() - 6).find_first_not_of(" \r\n"), std::string::npos);
    text = windows_error_text(13, buf, sizeof buf);
    EXPECT_EQ(text.substr(text.size() - 6), " (0xd)");
}

TEST(ProcessErrorText, UnknownCodeAndSmallBuffer) {
    char buf[256];
    EXPECT_STREQ(windows_error_text(0x1234567, buf, sizeof buf), "(unknown error)");
    char small[5];
    // Five bytes hold four characters and the terminator, so the text is cut to "(unk".
    EXPECT_STREQ(windows_error_text(0x1234567, small, sizeof small), "(unk");
    windows_error_text(2, small, sizeof small);
    EXPECT_EQ(std::string(small).size(), 4u);
}

// CPU time of another process through its handle (Win32) or id (POSIX).
TEST_F(ChildTest, CpuSecondsOfAChildThatWorkedAndOfOneThatWorks) {
    if (running_under_wine())
        GTEST_SKIP() << "Wine's GetProcessTimes of another process lags: it reads no time "
                        "while the process computes and catches up only now and then";
    CHILD_PROCESS& idle = start({"burn", "0.3", "pidfile", dir.file("pid"), "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid")), 0u);
    double seconds = -1;
    ASSERT_EQ(process_cpu_seconds(idle.handle, seconds), 0);
    // The pid file is written after the 0.3 s burn, so that work is already in the figure; 0.28
    // leaves room for coarse CPU accounting.
    EXPECT_GE(seconds, 0.28);
    EXPECT_LT(seconds, 1.5);
    CHILD_PROCESS& busy = start({"pidfile", dir.file("pid2"), "burn", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid2")), 0u);
    double before = 0, after = 0;
    ASSERT_EQ(process_cpu_seconds(busy.handle, before), 0);
    // Within 30 s, for a machine busy with other tests.
    EXPECT_TRUE(wait_for([&] { return process_cpu_seconds(busy.handle, after) == 0 && after - before > 0.3; }, 30, 0.1))
        << after - before;
}

}  // namespace

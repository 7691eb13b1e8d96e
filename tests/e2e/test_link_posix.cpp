// After the runtime starts, the wrapper's main thread runs at idle priority
// (SCHED_IDLE, or nice 19 where that is refused); its timer thread does not.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/thread_sched_posix.h"
#include "tests/e2e/wrapper_slot.h"

TEST(LinkPosix, MainThreadRunsAtIdlePriorityAfterStartUp) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "pidfile task.pid sleep 30");
    ASSERT_TRUE(slot.start());
    ASSERT_NE(slot.pid_in("task.pid"), 0u);
    THREAD_SCHED main_thread;
    ASSERT_TRUE(read_thread_sched((int)slot.run.pid, (int)slot.run.pid, main_thread));
    EXPECT_TRUE(main_thread.policy == SCHED_IDLE_POLICY || main_thread.nice == 19)
        << "policy " << main_thread.policy << ", nice " << main_thread.nice;
    // Every other thread (the timer's) keeps the normal policy.
    int others = 0;
    for (const auto& e : test_support::fs::directory_iterator("/proc/" + std::to_string(slot.run.pid) + "/task")) {
        int tid = atoi(e.path().filename().c_str());
        if (tid == (int)slot.run.pid) continue;
        THREAD_SCHED t;
        if (!read_thread_sched((int)slot.run.pid, tid, t)) continue;
        others++;
        EXPECT_EQ(t.policy, 0) << "thread " << tid;
    }
    EXPECT_GE(others, 1) << "the timer thread runs";
}

// A runtime whose timer thread cannot start would watch neither the client's
// requests nor its heartbeat: the wrapper ends before any task with 1. The
// system refuses the thread here: no stack of the size the stack limit asks
// for can be mapped.
TEST(LinkPosix, ARuntimeThatCannotStartEndsTheJobBeforeAnyTask) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "touch ran.txt");
    ASSERT_TRUE(slot.run.start({test_support::bin_path("stack_limit"), test_support::bin_path("wrapper")},
                               slot.dir.path.string(), slot.log_path));
    int status = slot.wait_for_end();
    std::string log = slot.log();
    if (log.find("start_timer_thread(): CreateThread() failed") == std::string::npos && status == 0) {
        GTEST_SKIP() << "this system maps a thread's stack of any size";
    }
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find("wrapper: the client runtime did not start ("), std::string::npos) << log;
    EXPECT_FALSE(slot.exists("ran.txt"));
    EXPECT_FALSE(slot.exists("noxta_lockfile"));
    EXPECT_FALSE(slot.exists("noxta_finish_called"));
}

// After the runtime starts, the wrapper's main thread runs at idle priority
// (SCHED_IDLE, or nice 19 where that is refused); its timer thread does not.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/thread_sched_posix.h"
#include "tests/e2e/wrapper_slot.h"

TEST(LinkPosix, MainThreadRunsAtIdlePriorityAfterStartUp) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "pidfile task.pid sleep 30")));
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

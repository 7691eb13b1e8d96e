// The wrapper in a root without /proc, where it cannot list processes: the
// end of a task (its time limit) and the end of the job (a quit) still end
// the task's own process and what it started in its process group.
// tests/apps/no_proc hides /proc from the wrapper and its tasks alone.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

// The exit status of no_proc when it cannot make its namespace.
const int NO_NAMESPACE = 3;

struct NO_PROC_CASE {
    const char* what;
    const char* task_extra;  // more elements of the first task
    bool quit;               // a SIGTERM to the wrapper once the grandchild runs
};

const NO_PROC_CASE no_proc_cases[] = {
    // The time limit ends the task: the next one runs after it.
    {"the time limit", "<time_limit>1</time_limit>", false},
    // A quit ends the job with every process the task started.
    {"a quit", "", true},
};

}  // namespace

TEST(NoProc, TheEndOfATaskEndsItsProcessGroupWithoutTheProcessList) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime reads /proc at every start";
#endif
    for (const NO_PROC_CASE& c : no_proc_cases) {
        SCOPED_TRACE(c.what);
        WRAPPER_SLOT slot;
        std::string child = slot.add_program("test_child");
        slot.write("job.xml", job_xml(task_xml(child, TASK_WITH_GRANDCHILD, c.task_extra) +
                                      task_xml(child, "touch second.txt")));
        ASSERT_TRUE(slot.run.start({bin_path("no_proc"), bin_path("wrapper")}, slot.dir.path.string(), slot.log_path));
        uint32_t grandchild = slot.pid_in("grandchild.pid");
        if (!grandchild) {
            int status = slot.wait_for_end(30);
            if (status == NO_NAMESPACE) GTEST_SKIP() << "no mount namespace can be made here: " << slot.log();
            FAIL() << "status " << status << ": " << slot.log();
        }
        uint32_t task = slot.pid_in("task.pid");
        ASSERT_NE(task, 0u);
        if (c.quit) kill((pid_t)slot.run.pid, SIGTERM);
        ASSERT_EQ(slot.wait_for_end(), 0) << slot.log();
        std::string log = slot.log();
        // The task's process and its grandchild ended with the task.
        EXPECT_TRUE(wait_until_ended(task, 5)) << log;
        EXPECT_TRUE(wait_until_ended(grandchild, 5)) << log;
        EXPECT_EQ(slot.exists("second.txt"), !c.quit) << log;
        EXPECT_EQ(slot.exists("noxta_finish_called"), !c.quit) << log;
    }
}

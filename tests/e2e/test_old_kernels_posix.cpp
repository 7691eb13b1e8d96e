// The wrapper on hosts older or stricter than the build machine: where a
// kernel feature it uses is missing or refused, it falls back, says so once
// in its log, and runs the job all the same. tests/apps/old_kernel plays
// such a host with a seccomp filter, so the wrapper under test is the one
// that ships.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/archive_members.h"
#include "tests/e2e/thread_sched_posix.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

struct FALLBACK_CASE {
    const char* host;      // old_kernel's mode
    const char* told;      // the log line of the fallback, once
    const char* not_told;  // the other fallback's, which must not appear
    int task_policy;       // the running task's policy
    int task_nice;         // and its nice value
};

const FALLBACK_CASE fallback_cases[] = {
    // No pidfd_open (Linux before 5.3, here every call from 3.14 on): a
    // task's end is seen at the next poll; SCHED_IDLE is there.
    {"3.10", "pidfd_open: Function not implemented; a task's end is seen at the next poll (within a second), not at once\n",
     "SCHED_IDLE refused", SCHED_IDLE_POLICY, 0},
    // SCHED_IDLE refused: the wrapper's thread and the tasks take nice 19.
    {"no-sched-idle", "SCHED_IDLE refused: Operation not permitted; running at nice 19 instead\n", "pidfd_open",
     0, 19},
};

}  // namespace

TEST(OldKernels, EachFallbackIsToldOnceAndTheJobRuns) {
    for (const FALLBACK_CASE& c : fallback_cases) {
        SCOPED_TRACE(c.host);
        WRAPPER_SLOT slot;
        std::string child = slot.add_program("test_child");
        // The first task waits for the test to have looked at it; two tasks,
        // so that the second launch meets the fallback again and says nothing;
        // outputs packed on two threads.
        slot.write("job.xml", job_xml(task_xml(child, "pidfile task.pid await look.done touch first.txt") +
                                      task_xml(child, "touch second.txt") +
                                      "<zip_output><zipfilename>out.zip</zipfilename>"
                                      "<filename>^(first|second)\\.txt$</filename></zip_output>\n"));
        std::vector<std::string> argv = {bin_path("old_kernel"), c.host, bin_path("wrapper"), "--nthreads", "2"};
        ASSERT_TRUE(slot.run.start(argv, slot.dir.path.string(), slot.log_path));
        uint32_t task = slot.pid_in("task.pid");
        ASSERT_NE(task, 0u) << slot.log();
        THREAD_SCHED task_sched, wrapper_sched;
        bool read_task = read_thread_sched((int)task, (int)task, task_sched);
        bool read_wrapper = read_thread_sched((int)slot.run.pid, (int)slot.run.pid, wrapper_sched);
        slot.write("look.done", "");
        ASSERT_EQ(slot.wait_for_end(), 0) << slot.log();

        EXPECT_EQ(members_of(slot.file("out.zip"), slot.file("unpacked")),
                  (std::vector<std::string>{"first.txt", "second.txt"}));
        EXPECT_TRUE(slot.exists("noxta_finish_called"));
        std::string log = slot.log();
        EXPECT_EQ(count_of(log, c.told), 1u) << log;
        EXPECT_EQ(count_of(log, c.not_told), 0u) << log;
        ASSERT_TRUE(read_task && read_wrapper);
        EXPECT_EQ(task_sched.policy, c.task_policy);
        EXPECT_EQ(task_sched.nice, c.task_nice);
        // The wrapper's main thread takes the same priority as its tasks.
        EXPECT_EQ(wrapper_sched.policy, c.task_policy);
        EXPECT_EQ(wrapper_sched.nice, c.task_nice);
    }
}

// A task ended by a signal has no exit code: the job fails, and the log
// names the signal.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/wrapper_slot.h"

TEST(TasksPosix, TaskKilledBySignalFailsTheJobAndIsNamed) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", "<job_desc><task><application>" + child +
                              "</application><command_line>pidfile task.pid sleep 60</command_line></task></job_desc>");
    ASSERT_TRUE(slot.start());
    for (int i = 0; i < 200 && !slot.exists("task.pid"); i++) test_support::sleep_seconds(0.05);
    int pid = atoi(slot.read("task.pid").c_str());
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    int status = -1;
    ASSERT_TRUE(slot.run.wait(30, status));
    EXPECT_EQ(status, 195);
    EXPECT_TRUE(has_message(slot.log(), "app exit status: 0x89 (killed by signal 9, SIGKILL)")) << slot.log();
}

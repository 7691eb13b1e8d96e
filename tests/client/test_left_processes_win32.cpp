// What a killed wrapper left on Windows: each line of the slot's
// .wrapper_task_groups is a task's process id and creation time. slotctl
// ends the recorded process and what it started while that id still names
// that process, and leaves an id that names another process now alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "client/left_processes.h"
#include "common/process.h"
#include "tests/started_process_win32.h"
#include "tests/test_support.h"

using namespace test_support;

TEST(LeftProcessesWin32, TheRecordedTaskAndItsChildEndWhileTheIdIsStillItsOwn) {
    for (const LEFT_RECORD_CASE& c : LEFT_RECORD_CASES) {
        SCOPED_TRACE(c.what);
        TEMP_DIR slot;
        // A task with a grandchild, outside every job, as a killed wrapper leaves it.
        STARTED_PROCESS task;
        std::string words = "spawn [ pidfile " + slot.file("grandchild.pid") + " sleep 120 ] sleep 120";
        ASSERT_TRUE(task.start(test_child_path(), words, 0, slot.path.string().c_str())) << GetLastError();
        uint32_t grandchild = wait_for_pid_file(slot.file("grandchild.pid"));
        ASSERT_NE(grandchild, 0u);
        write_file(slot.file(".wrapper_task_groups"), task.task_groups_line(c.recorded_offset));
        std::vector<uint32_t> ended = end_left_processes(slot.path.string(), {});
        EXPECT_EQ(contains(ended, task.info.dwProcessId), c.ends);
        EXPECT_EQ(contains(ended, grandchild), c.ends);
        EXPECT_EQ(task.ended_within(c.ends ? 10000 : 0), c.ends);
        EXPECT_EQ(wait_until_ended(grandchild, c.ends ? 10 : 0), c.ends);
        if (!c.ends) terminate_pids({grandchild});
    }
}

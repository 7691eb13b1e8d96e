// A wrapper killed while it starts a task leaves the task's process created
// and suspended, outside every job, where no job object ends it. The task is
// on record in the slot by process id and creation time before it runs; the
// next start in the slot ends what the record names, and only that.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/wrapper_slot.h"
#include "tests/started_process_win32.h"

using namespace test_support;

TEST(EarlierRunWin32, ARestartEndsTheRecordedProcessAndLeavesAnIdThatNamesAnotherAlone) {
    for (const LEFT_RECORD_CASE& c : LEFT_RECORD_CASES) {
        SCOPED_TRACE(c.what);
        WRAPPER_SLOT slot;
        std::string child = slot.add_program("test_child");
        // Started suspended, as a killed wrapper's launch leaves it.
        STARTED_PROCESS left;
        ASSERT_TRUE(left.start(slot.file(child), "sleep 120", CREATE_SUSPENDED)) << GetLastError();
        slot.write(".wrapper_task_groups", left.task_groups_line(c.recorded_offset));
        slot.write("job.xml", job_xml(task_xml(child, "touch ran.cnt")));
        ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
        EXPECT_EQ(slot.read("ran.cnt"), "x");
        EXPECT_EQ(left.ended_within(c.ends ? 10000 : 0), c.ends);
        EXPECT_FALSE(slot.exists(".wrapper_task_groups"));
    }
}

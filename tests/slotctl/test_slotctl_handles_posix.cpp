// The wrapper that slotctl starts, and so every task, holds no file of
// slotctl's: not its events file, which stays open for the whole run.
#include <gtest/gtest.h>

#include <string>

#include "tests/slotctl/client_test_support.h"

TEST(SlotctlHandles, ATaskHoldsNeitherTheEventsFileNorSlotctlsLog) {
    TEST_SLOT slot;
    slot.write_one_task_job("list_handles", "handles.txt");
    test_support::TEMP_DIR elsewhere;
    std::string events = elsewhere.file("run_events.jsonl");
    SLOTCTL_RESULT r = run_slotctl({"run", "--events", events, slot.path()}, slot.path());
    ASSERT_TRUE(r.ended) << r.output;
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::string handles = slot.read("handles.txt");
    // The list is real: the task's standard error is the wrapper's log.
    EXPECT_NE(handles.find("stderr.txt"), std::string::npos) << handles;
    EXPECT_EQ(handles.find("run_events.jsonl"), std::string::npos) << handles;
}

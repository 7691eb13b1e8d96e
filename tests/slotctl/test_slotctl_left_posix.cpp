// What a wrapper killed outright leaves: its task's direct process ends
// with it, but what the task started would run on until the slot's next
// start. slotctl ends it, whether slotctl killed the wrapper or something
// else did. And SIGTERM to slotctl is named as such, not as Ctrl-C.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "common/process.h"
#include "tests/slotctl/client_test_support.h"

TEST(SlotctlLeftProcesses, AKilledWrappersGrandchildrenEndWithTheRun) {
    for (bool by_slotctl : {true, false}) {
        TEST_SLOT slot;
        std::string child = slot.add_program("test_child");
        slot.write("job.xml", job_file(task_element(
                                  child, "spawn [ spawn [ pidfile grandchild.pid sleep 120 ] sleep 120 ] pidfile "
                                         "task.pid sleep 120")));
        std::vector<std::string> args = {"run", slot.path()};
        if (by_slotctl) args = {"run", "--at", "2", "kill", slot.path()};
        SLOTCTL_CHILD slotctl;
        std::string error;
        ASSERT_TRUE(slotctl.start(args, slot.path(), error)) << error;
        uint32_t grandchild = test_support::wait_for_pid_file(slot.file("grandchild.pid"));
        ASSERT_NE(grandchild, 0u);
        if (!by_slotctl) {
            // Another program kills the wrapper: slotctl sees a crash.
            std::string text;
            ASSERT_TRUE(test_support::wait_for([&] {
                text = slotctl.output();
                return text.find("(start 1, process ") != std::string::npos;
            }));
            kill((pid_t)atoi(text.c_str() + text.find("(start 1, process ") + 18), SIGKILL);
        }
        WRAPPER_END end;
        ASSERT_TRUE(slotctl.process.wait(60, end)) << slotctl.output();
        std::string text = slotctl.output();
        // Ended by slotctl, not found gone later by chance: at once.
        EXPECT_TRUE(test_support::wait_until_ended(grandchild, 2)) << text;
        EXPECT_NE(text.find("\nprocesses   slotctl ended "), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(grandchild)), std::string::npos) << text;
    }
}

TEST(SlotctlLeftProcesses, SigtermToSlotctlQuitsTheWrapperAndIsNamed) {
    TEST_SLOT slot;
    slot.write_one_task_job("test_child", "pidfile task.pid sleep 120");
    SLOTCTL_CHILD slotctl;
    std::string error;
    ASSERT_TRUE(slotctl.start({"run", slot.path()}, slot.path(), error)) << error;
    uint32_t task = test_support::wait_for_pid_file(slot.file("task.pid"));
    ASSERT_NE(task, 0u);
    kill((pid_t)slotctl.process.pid, SIGTERM);
    WRAPPER_END end;
    ASSERT_TRUE(slotctl.process.wait(60, end)) << slotctl.output();
    std::string text = slotctl.output();
    EXPECT_EQ(end.exit_code, 128 + SIGTERM) << text;
    EXPECT_NE(text.find("slotctl: quit (SIGTERM)"), std::string::npos) << text;
    EXPECT_NE(text.find("slotctl: stopped by SIGTERM; the wrapper quit"), std::string::npos) << text;
    EXPECT_EQ(text.find("Ctrl-C"), std::string::npos) << text;
    EXPECT_TRUE(test_support::wait_until_ended(task)) << text;
}

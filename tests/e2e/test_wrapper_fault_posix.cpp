// A fault of the wrapper itself while it runs a task under the client (a
// fatal signal sent from outside, as the wrapper's code holds no fault to
// reach on purpose): the report lands in the slot's stderr.txt, the client
// sees the signal, and the task and its child do not outlive the wrapper.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "common/process.h"
#include "tests/diagnostics/fault_report_support.h"
#include "tests/e2e/slot_client.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

TEST(WrapperFaultPosix, AFatalSignalIsReportedInStderrTxtAndTheClientSeesIt) {
    SKIP_UNDER_SANITIZERS();
    struct CASE {
        int signal_number;
        const char* reason;
    } cases[] = {
        {SIGSEGV, "Reason: Segmentation fault (SIGSEGV: sent by kill) at address 0x"},
        {SIGABRT, "Reason: Aborted (SIGABRT: sent by kill) at address 0x"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.reason);
        WRAPPER_SLOT slot;
        SLOT_CLIENT client(slot);
        std::string child = slot.add_program("test_child");
        slot.write("job.xml", job_xml(task_xml(child, TASK_WITH_GRANDCHILD)));
        ASSERT_TRUE(client.start());
        uint32_t task = slot.pid_in("task.pid"), grandchild = slot.pid_in("grandchild.pid");
        ASSERT_GT(task, 0u);
        ASSERT_GT(grandchild, 0u);
        ASSERT_EQ(kill((pid_t)client.pid(), c.signal_number), 0);
        int status = -1;
        ASSERT_TRUE(client.wait(60, status));
        EXPECT_EQ(status, 128 + c.signal_number);
        EXPECT_TRUE(in_order(slot.read("stderr.txt"),
                             {"\n\nUnhandled Exception Detected...\n\n", c.reason,
                              " from process ", "- Registers -\n", "- Callstack -\n", "Exiting...\n"}));
        // A crash leaves no lock and no stale list of the ended groups.
        EXPECT_FALSE(slot.exists("noxta_lockfile"));
        EXPECT_FALSE(slot.exists(".wrapper_task_groups"));
        // What outlived the wrapper fails the test, and is ended here.
        for (uint32_t pid : {task, grandchild}) {
            if (wait_until_ended(pid)) continue;
            ADD_FAILURE() << pid << " outlived the wrapper";
            terminate_pids({pid});
        }
    }
}

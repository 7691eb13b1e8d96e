// A fault of the wrapper itself while it runs a task under the client: a
// thread started in the wrapper from outside breaks into the debugger (what
// a debugger that attaches does), as the wrapper's code holds no fault to
// reach on purpose. The report lands in the slot's stderr.txt, the client
// sees the exception's code, and the task and its child do not outlive the
// wrapper.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/process.h"
#include "tests/diagnostics/fault_report_support.h"
#include "tests/e2e/slot_client.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

TEST(WrapperFaultWin32, ABreakInTheWrapperIsReportedInStderrTxtAndTheClientSeesItsCode) {
    WRAPPER_SLOT slot;
    SLOT_CLIENT client(slot);
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, TASK_WITH_GRANDCHILD)));
    ASSERT_TRUE(client.start());
    uint32_t task = slot.pid_in("task.pid"), grandchild = slot.pid_in("grandchild.pid");
    ASSERT_GT(task, 0u);
    ASSERT_GT(grandchild, 0u);
    // kernel32 lies at the same address in every process.
    FARPROC debug_break = GetProcAddress(GetModuleHandleA("kernel32.dll"), "DebugBreak");
    ASSERT_NE(debug_break, nullptr);
    HANDLE wrapper = OpenProcess(PROCESS_ALL_ACCESS, FALSE, client.pid());
    ASSERT_NE(wrapper, nullptr);
    HANDLE thread = CreateRemoteThread(wrapper, nullptr, 0, (LPTHREAD_START_ROUTINE)(void*)debug_break,
                                       nullptr, 0, nullptr);
    EXPECT_NE(thread, nullptr) << GetLastError();
    if (thread) CloseHandle(thread);
    CloseHandle(wrapper);
    int status = -1;
    ASSERT_TRUE(client.wait(60, status));
    EXPECT_EQ((uint32_t)status, 0x80000003u);
    std::string report = slot.read("stderr.txt");
    // The break itself is in ntdll, which Wine's dbghelp does not name; the
    // wrapper's own frames on its other threads are named.
    EXPECT_TRUE(in_order(report, {"\n\nUnhandled Exception Detected...\n\n",
                                  "Reason: Breakpoint Encountered (0x80000003) at address 0x",
                                  "- Callstack -\n", " wrapper!", "Exiting...\n"}));
    // A crash leaves no lock in the slot.
    EXPECT_FALSE(slot.exists("noxta_lockfile"));
    // What outlived the wrapper fails the test, and is ended here.
    for (uint32_t pid : {task, grandchild}) {
        if (wait_until_ended(pid)) continue;
        ADD_FAILURE() << pid << " outlived the wrapper";
        terminate_pids({pid});
    }
}

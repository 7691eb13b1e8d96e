// What a killed wrapper left on Windows: each line of the slot's
// .wrapper_task_groups is a task's process id and creation time. slotctl
// ends the recorded process and what it started while that id still names
// that process, and leaves an id that names another process now alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "client/left_processes.h"
#include "common/process.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

// A task as a killed wrapper leaves it, outside every job: test_child with a
// grandchild; killed at the end of the test if it still runs.
struct LEFT_TASK {
    PROCESS_INFORMATION info{};
    uint64_t created = 0;  // FILETIME ticks, as the wrapper records them

    bool start(const std::string& dir) {
        std::string program = test_child_path();
        std::string line = "\"" + program + "\" spawn [ pidfile " + dir + "\\grandchild.pid sleep 120 ] sleep 120";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                            dir.c_str(), &startup, &info)) {
            return false;
        }
        FILETIME c, e, k, u;
        if (!GetProcessTimes(info.hProcess, &c, &e, &k, &u)) return false;
        created = ((uint64_t)c.dwHighDateTime << 32) | c.dwLowDateTime;
        return true;
    }
    ~LEFT_TASK() {
        if (!info.hProcess) return;
        TerminateProcess(info.hProcess, 0);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

}  // namespace

TEST(LeftProcessesWin32, TheRecordedTaskAndItsChildEndWhileTheIdIsStillItsOwn) {
    struct CASE {
        const char* what;
        int64_t recorded_offset;  // ticks between the record and the real creation time
        bool ends;
    } cases[] = {
        {"the task a killed wrapper left", 0, true},
        // The recorded task ended and its id went to this process, created a
        // second later.
        {"an id that names another process now", -10000000, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TEMP_DIR slot;
        LEFT_TASK task;
        ASSERT_TRUE(task.start(slot.path.string())) << GetLastError();
        uint32_t grandchild = wait_for_pid_file(slot.file("grandchild.pid"));
        ASSERT_NE(grandchild, 0u);
        write_file(slot.file(".wrapper_task_groups"),
                   std::to_string(task.info.dwProcessId) + " " + std::to_string(task.created + c.recorded_offset) + "\n");
        std::vector<uint32_t> ended = end_left_processes(slot.path.string(), {});
        EXPECT_EQ(contains(ended, task.info.dwProcessId), c.ends);
        EXPECT_EQ(contains(ended, grandchild), c.ends);
        EXPECT_EQ(WaitForSingleObject(task.info.hProcess, c.ends ? 10000 : 0) == WAIT_OBJECT_0, c.ends);
        EXPECT_EQ(wait_until_ended(grandchild, c.ends ? 10 : 0), c.ends);
        if (!c.ends) terminate_pids({grandchild});
    }
}

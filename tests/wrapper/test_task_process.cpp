// A task's processes as the driver handles them: CPU time, suspension of a
// whole tree, the kill of the tree, and the end of the task.
#include <gtest/gtest.h>

#include "common/own_process.h"
#include "common/process_tree.h"
#include "tests/test_support.h"
#include "wrapper/task.h"

using namespace test_support;

namespace {

// A task of the test program with the given commands. The program is
// copied into dir, which the caller makes the current directory, so that
// the program finds itself by a relative name when it spawns a copy.
TASK child_task(const TEMP_DIR& dir, const std::string& commands, bool multi_process) {
    std::string name = std::string("test_child") + NOXTA_EXE_SUFFIX;
    if (!file_exists(dir.file(name))) fs::copy_file(bin_path("test_child"), dir.file(name));
    TASK task;
    task.application = name;
    task.command_line = commands;
    task.multi_process = multi_process;
    return task;
}


int pid_from(const std::string& path) {
    for (int i = 0; i < 200 && !file_exists(path); i++) sleep_seconds(0.05);
    return atoi(read_text(path).c_str());
}

double tree_cpu_after(TASK& task, double seconds) {
    sleep_seconds(seconds);
    return tree_cpu_seconds((uint32_t)task.process_id);
}

// Whether the tree's CPU time grows by at least `by` within a minute. Tasks
// run at idle priority, so on a machine busy with other tests they may wait
// for a processor a long while.
bool cpu_grows(TASK& task, double by) {
    double start = tree_cpu_seconds((uint32_t)task.process_id);
    for (int i = 0; i < 600; i++) {
        if (tree_cpu_after(task, 0.1) >= start + by) return true;
    }
    return false;
}

}  // namespace

TEST(TaskProcess, MultiProcessTreeIsSuspendedResumedAndKilled) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    TASK task = child_task(dir, "spawn [ pidfile grandchild.pid burn 60 ] pidfile child.pid burn 60", true);
    ASSERT_EQ(task.launch(0, nullptr), 0);
    int grandchild = pid_from(dir.file("grandchild.pid"));
    ASSERT_GT(pid_from(dir.file("child.pid")), 0);
    ASSERT_GT(grandchild, 0);

    EXPECT_TRUE(cpu_grows(task, 0.05)) << "the processes burn CPU";

    task.suspend_process();
    EXPECT_TRUE(task.is_suspended);
    double suspended = tree_cpu_after(task, 0.3);
    EXPECT_NEAR(tree_cpu_after(task, 1.0), suspended, 0.05) << "no CPU while suspended";

    task.resume_process();
    EXPECT_FALSE(task.is_suspended);
    EXPECT_TRUE(cpu_grows(task, 0.05)) << "burning again after the resume";

    EXPECT_GE(task.measure_cpu_time(), suspended);
    task.kill_tree();
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 200 && !(ended = task.check_exit(status)); i++) sleep_seconds(0.05);
    // Windows ends killed processes with exit code 0, POSIX by SIGKILL.
    ASSERT_TRUE(ended);
    EXPECT_EQ(status, PLATFORM_IS_WIN32 ? 0 : 128 + 9);
    std::vector<uint32_t> left;
    list_descendants((uint32_t)current_process_id(), left);
    EXPECT_TRUE(left.empty()) << left.size() << " processes survived the kill";
}

TEST(TaskProcess, FinalCpuTimeComesFromTheEndedProcess) {
    if (running_under_wine()) {
        GTEST_SKIP() << "Wine's GetProcessTimes of another process reads 0 while it computes";
    }
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    // Ends long before the first ten-second sample would have been taken.
    TASK task = child_task(dir, "burn 0.6", false);
    ASSERT_EQ(task.launch(0, nullptr), 0);
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 200 && !(ended = task.check_exit(status)); i++) sleep_seconds(0.05);
    ASSERT_TRUE(ended);
    EXPECT_EQ(status, 0);
    EXPECT_GE(task.cpu_at_exit, 0.5);
}

TEST(TaskProcess, ExitCodeIsReportedAsItIs) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    // 259 is what Windows reports for a process still running.
    for (int code : {0, 5, 259}) {
        TASK task = child_task(dir, "exit " + std::to_string(code), false);
        ASSERT_EQ(task.launch(0, nullptr), 0);
        int status = -1;
        bool ended = false;
        for (int i = 0; i < 200 && !(ended = task.check_exit(status)); i++) sleep_seconds(0.05);
        ASSERT_TRUE(ended) << code;
        EXPECT_EQ(status, PLATFORM_IS_WIN32 ? code : (code & 0xff)) << code;
    }
}

TEST(TaskProcess, TimeLimitCountsOnlyRunSeconds) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    TASK task = child_task(dir, "sleep 60", false);
    task.time_limit = 2;
    ASSERT_EQ(task.launch(0, nullptr), 0);
    int status = -1;
    task.run_seconds = 2;
    EXPECT_FALSE(task.check_exit(status));
    task.run_seconds = 2.5;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(task.check_exit(status));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(log.find("reached time limit 2"), std::string::npos) << log;
}

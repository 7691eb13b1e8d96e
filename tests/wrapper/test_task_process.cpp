// A task's processes as the driver handles them: CPU time, suspension of a
// whole tree, the kill of the tree, and the end of the task.
#include <gtest/gtest.h>

#include "common/error_codes.h"
#include "common/own_process.h"
#include "common/platform.h"
#include "common/process_tree.h"
#include "common/wake_event.h"
#include "tests/test_support.h"
#include "job/job_file.h"
#include "wrapper/task.h"
#include "wrapper/task_launch.h"

using namespace test_support;

namespace {

// A task of the test program with the given commands. The program is
// copied into dir, which the caller makes the current directory, so that
// the program finds itself by a relative name when it spawns a copy.
TASK child_task(const TEMP_DIR& dir, const std::string& commands, bool multi_process) {
    std::string name = std::string("test_child") + NOXTA_EXE_SUFFIX;
    if (!file_exists(dir.file(name))) fs::copy_file(bin_path("test_child"), dir.file(name));
    TASK task;
    task.desc.application = name;
    task.desc.command_line = commands;
    task.desc.multi_process = multi_process;
    return task;
}

// Polls the task until it has ended; false if it has not within a minute.
bool wait_for_exit(TASK& task, int& status) {
    return wait_for([&] { return task.check_exit(status, {}); });
}

double tree_cpu(TASK& task) { return tree_cpu_seconds((uint32_t)task.process_id); }

// Whether the tree's CPU time grows by at least `by` within a minute. Tasks
// run at idle priority, so on a machine busy with other tests they may wait
// for a processor a long while.
bool cpu_grows(TASK& task, double by) {
    double start = tree_cpu(task);
    return wait_for([&] { return tree_cpu(task) >= start + by; }, 60, 0.1);
}

}  // namespace

TEST(TaskProcess, MultiProcessTreeIsSuspendedResumedAndKilled) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    TASK task = child_task(dir, "spawn [ pidfile grandchild.pid burn 60 ] pidfile child.pid burn 60", true);
    ASSERT_EQ(task.launch(0, nullptr, JOB_MACROS()), 0);
    int grandchild = (int)wait_for_pid_file(dir.file("grandchild.pid"));
    ASSERT_GT((int)wait_for_pid_file(dir.file("child.pid")), 0);
    ASSERT_GT(grandchild, 0);

    EXPECT_TRUE(cpu_grows(task, 0.05)) << "the processes burn CPU";

    task.suspend_process();
    EXPECT_TRUE(task.is_suspended);
    EXPECT_TRUE(stands_still([&] { return tree_cpu(task); }, 1.0, 0.05)) << "no CPU while suspended";
    double suspended = tree_cpu(task);

    task.resume_process();
    EXPECT_FALSE(task.is_suspended);
    EXPECT_TRUE(cpu_grows(task, 0.05)) << "burning again after the resume";

    EXPECT_GE(task.measure_cpu_time({}), suspended);
    task.kill_tree();
    int status = -1;
    // Windows ends killed processes with exit code 0, POSIX by SIGKILL.
    ASSERT_TRUE(wait_for_exit(task, status));
    EXPECT_EQ(status, PLATFORM_IS_WIN32 ? 0 : 128 + 9);
    std::vector<uint32_t> left;
    list_descendants((uint32_t)current_process_id(), left);
    EXPECT_TRUE(left.empty()) << left.size() << " processes survived the kill";
}

// A task that ends long before the first ten-second sample is charged what
// it used, and so is a child that worked and ended between two samples: on
// Windows by the task's job object, on POSIX by the rusage of the task,
// which holds the children it waited for.
TEST(TaskProcess, FinalCpuTimeHoldsTheEndedProcessAndTheChildrenItWaitedFor) {
    if (running_under_wine()) {
        GTEST_SKIP() << "Wine's GetProcessTimes of another process reads 0 while it computes, and its job "
                        "objects count no CPU time; the charging rule itself is tested as a table";
    }
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    for (const char* commands : {"burn 0.6", "spawn [ burn 0.6 ] wait"}) {
        TASK task = child_task(dir, commands, false);
        ASSERT_EQ(task.launch(0, nullptr, JOB_MACROS()), 0);
        int status = -1;
        ASSERT_TRUE(wait_for_exit(task, status)) << commands;
        EXPECT_EQ(status, 0) << commands;
        EXPECT_GE(task.cpu_at_exit, 0.5) << commands;
    }
}

TEST(TaskProcess, ExitCodeIsReportedAsItIs) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    // 259 is what Windows reports for a process still running.
    for (int code : {0, 5, 259}) {
        TASK task = child_task(dir, "exit " + std::to_string(code), false);
        ASSERT_EQ(task.launch(0, nullptr, JOB_MACROS()), 0);
        int status = -1;
        ASSERT_TRUE(wait_for_exit(task, status)) << code;
        EXPECT_EQ(status, PLATFORM_IS_WIN32 ? code : (code & 0xff)) << code;
    }
}

TEST(TaskProcess, TimeLimitCountsOnlyRunSeconds) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    TASK task = child_task(dir, "sleep 60", false);
    task.desc.time_limit = 2;
    ASSERT_EQ(task.launch(0, nullptr, JOB_MACROS()), 0);
    int status = -1;
    task.run_seconds = 2;
    EXPECT_FALSE(task.check_exit(status, {}));
    task.run_seconds = 2.5;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(task.check_exit(status, {}));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(log.find("reached time limit 2"), std::string::npos) << log;
}

// The wrapper's words go after the command line of each launch, and the
// task's description stays as the job file gave it.
TEST(TaskProcess, AppendedWordsLeaveTheDescriptionAsItWas) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    TASK task = child_task(dir, "args args.txt", false);
    task.desc.append_cmdline_args = true;
    char wrapper[] = "wrapper", word[] = "-x";
    char* argv[] = {wrapper, word, nullptr};
    for (int launch = 0; launch < 2; launch++) {
        fs::remove(dir.file("args.txt"));
        ASSERT_EQ(task.launch(2, argv, JOB_MACROS()), 0);
        int status = -1;
        ASSERT_TRUE(wait_for_exit(task, status));
        EXPECT_EQ(task.desc.command_line, "args args.txt");
        std::vector<std::string> args = lines_of(read_text(dir.file("args.txt")));
        ASSERT_EQ(args.size(), 4u) << launch;
        EXPECT_EQ(args[3], "-x");
    }
}

TEST(TaskProcess, AMissingProgramIsNotFound) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    TASK task;
    task.desc.application = "no_such_program";
    testing::internal::CaptureStderr();
    EXPECT_EQ(task.launch(0, nullptr, JOB_MACROS()), ERR_NOT_FOUND);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "application no_such_program missing\n");
    EXPECT_EQ(task.process_id, 0);
}

TEST(TaskCpu, TheChargeIsTheLargestFigureAndNeverFalls) {
    struct CASE {
        double seen, sampled, job_total, charged;
    } cases[] = {
        {0, 1.5, 0, 1.5},  // a sample of the running tree
        {2, 1.5, 0, 2},    // a descendant ended since: the figure stays
        {2, 1.5, 3, 3},    // Win32: the job object counted the ended one
        {4, 1.5, 3, 4},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(charged_cpu_seconds(c.seen, c.sampled, c.job_total), c.charged)
            << c.seen << " " << c.sampled << " " << c.job_total;
    }
}

// The driver's wait ends with the task, not at its next poll; once the end
// is collected there is nothing left to wait on.
TEST(TaskProcess, AWaitOnTheTaskEndsWhenItEnds) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    TASK task = child_task(dir, "sleep 0.3 exit 3", false);
    ASSERT_EQ(task.launch(0, nullptr, JOB_MACROS()), 0);
    WAKE_EVENT no_event;
    ASSERT_NE(task_end_handle(task), PLATFORM_INVALID_HANDLE);
    int status = -1;
    EXPECT_FALSE(task.check_exit(status, {}));
    // Far longer than any poll, so only the task's end can end it in time.
    EXPECT_EQ(wait_for_end_or_wake(task_end_handle(task), no_event, 600), WAKE_PROCESS_ENDED);
    EXPECT_TRUE(task.check_exit(status, {}));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(task_end_handle(task), PLATFORM_INVALID_HANDLE);
}

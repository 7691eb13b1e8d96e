// Tasks as the wrapper runs them: command line, environment, standard files,
// working directory, failures to start, time limits, restarts.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/own_process.h"
#include "common/platform.h"
#include "common/program_file.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

TEST(Tasks, SetenvListIsTheWholeEnvironment) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "env only.txt", "<setenv>ALPHA=1</setenv><setenv>BETA=two words</setenv>") +
                                  task_xml(child, "env inherited.txt")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    std::vector<std::string> seen = lines_of(slot.read("only.txt"));
    std::vector<std::string> expected = {"ALPHA=1", "BETA=two words"};
    if (running_under_wine()) {
        // Wine adds its loader's variables (WINE..., SystemDrive, SystemRoot)
        // to every process it starts; Windows passes the block as it is.
        std::vector<std::string> own;
        for (const std::string& e : seen) {
            if (e.rfind("WINE", 0) != 0 && e.rfind("SystemDrive=", 0) != 0 && e.rfind("SystemRoot=", 0) != 0) {
                own.push_back(e);
            }
        }
        seen = own;
    }
    EXPECT_EQ(seen, expected);
    // Without setenv the task sees the wrapper's environment.
    EXPECT_GT(lines_of(slot.read("inherited.txt")).size(), 2u);
}

TEST(Tasks, StandardOutputIsAppendedAndInputIsRead) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("out.txt", "earlier\n");
    slot.write("in.txt", "from stdin\n");
    slot.write("job.xml", job_xml(task_xml(child, "print hello copyin",
                                           "<stdout_filename>out.txt</stdout_filename>"
                                           "<stdin_filename>in.txt</stdin_filename>")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_EQ(slot.read("out.txt"), "earlier\nhello\nfrom stdin\n");
}

TEST(Tasks, OutputStreamsDefaultToTheWrapperStandardError) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "print to-the-log");
    ASSERT_EQ(slot.run_to_end(), 0);
    EXPECT_TRUE(has_message(slot.log(), "to-the-log")) << slot.log();
}

TEST(Tasks, ExecDirIsTheWorkingDirectory) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    fs::create_directory(slot.file("sub"));
    slot.write("job.xml", job_xml(task_xml(child, "cwd cwd.txt", "<exec_dir>sub</exec_dir>")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    ASSERT_TRUE(slot.exists("sub/cwd.txt"));
    std::string cwd = slot.read("sub/cwd.txt");
    EXPECT_NE(cwd.find("sub"), std::string::npos) << cwd;
}

TEST(Tasks, AProgramThatCannotStartEndsWithExecFailed) {
    WRAPPER_SLOT slot;
    slot.write("not_a_program.exe", "this is text, not a program\n");
    slot.write("job.xml", job_xml(task_xml("not_a_program.exe", "-v")));
    EXPECT_EQ(slot.run_to_end(), seen_exit_status(-148));
    std::string log = slot.log();
    EXPECT_NE(log.find("can't run app: "), std::string::npos) << log;
    EXPECT_NE(log.find("Error: command is '"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: exec_dir is ''"), std::string::npos) << log;
    EXPECT_TRUE(has_message(log, std::string("wrapper: not_a_program.exe ") + not_runnable_text())) << log;
}

// The launch names the working directory that is not there, not the program.
TEST(Tasks, AMissingExecDirIsNamed) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "args ran.txt", "<exec_dir>nowhere</exec_dir>")));
    EXPECT_EQ(slot.run_to_end(), seen_exit_status(-148)) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "Error: exec_dir is 'nowhere'")) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "wrapper: the task's exec_dir nowhere does not exist")) << slot.log();
}

// A job file saved by an editor that writes a byte-order mark runs as any other.
TEST(Tasks, AJobFileThatBeginsWithAByteOrderMarkRuns) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", "\xEF\xBB\xBF" + job_xml(task_xml(child, "args ran.txt")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_TRUE(slot.exists("ran.txt"));
}

// An element closed by another's end tag loses its value; the log says
// where, before the launch finds no program.
TEST(Tasks, AnApplicationClosedByAMisspeltEndTagIsNamedWithItsLine) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml("<task>\n<application>" + child + "</applicaton>\n</task>\n"));
    EXPECT_EQ(slot.run_to_end(), 1) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "job.xml line 4: <application> ends with </applicaton> instead of "
                                        "</application>; its value is lost"))
        << slot.log();
}

// A busy task stopped at its time limit counts as a success and is charged
// what it used up to its end: at least 80% of its limit, or of what it
// counted itself when a busy machine gave an idle-priority task less.
TEST(Tasks, TimeLimitStopsTheTaskAsASuccessChargedWithItsCpuTime) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "pidfile busy.pid burnlog used.txt 60", "<time_limit>3</time_limit>") +
                                  task_xml(child, "args next.txt")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "task " + child + " reached time limit 3")) << slot.log();
    EXPECT_TRUE(slot.exists("next.txt"));
    EXPECT_TRUE(wait_until_ended(slot.pid_in("busy.pid")));
    int n = 0;
    double charged = -1;
    ASSERT_EQ(sscanf(slot.read("wrapper_checkpoint.txt").c_str(), "%d %lf", &n, &charged), 2);
    EXPECT_EQ(n, 2);
    double used = atof(slot.read("used.txt").c_str());
    EXPECT_GE(charged, 0.8 * std::min(3.0, used)) << "the task counted " << used << " s itself";
}

// A checkpoint of the task is recorded while it runs: the wrapper's
// checkpoint then names the running task with the CPU time it has used.
// The look before the launch only records what is there: a file of an
// earlier run (an hour old) whose change is the checkpoint, or no file, when
// the file's first appearance is the task's first checkpoint.
TEST(Tasks, ACheckpointOfTheTaskIsRecordedWhileItRuns) {
    for (bool earlier_file : {true, false}) {
        WRAPPER_SLOT slot;
        std::string child = slot.add_program("test_child");
        if (earlier_file) {
            slot.write("ckpt", "");
            fs::last_write_time(slot.file("ckpt"), fs::last_write_time(slot.file("ckpt")) - std::chrono::hours(1));
        }
        slot.write("job.xml", job_xml(task_xml(child, "burn 0.5 touch ckpt await go",
                                               "<checkpoint_filename>ckpt</checkpoint_filename>")));
        ASSERT_TRUE(slot.start());
        int n = -1;
        double cpu = -1;
        // A read may meet the move of the new file over the old one (under
        // Wine it then finds nothing): the look goes on until it reads whole.
        ASSERT_TRUE(wait_for([&] {
            return sscanf(slot.read("wrapper_checkpoint.txt").c_str(), "%d %lf", &n, &cpu) == 2;
        })) << "earlier file " << earlier_file << "\n" << slot.log();
        EXPECT_EQ(n, 0);
        EXPECT_GE(cpu, 0.4) << earlier_file;
        slot.write("go", "");
        ASSERT_EQ(slot.wait_for_end(), 0) << slot.log();
        EXPECT_EQ(slot.read("wrapper_checkpoint.txt").substr(0, 2), "1 ");
    }
}

// The log line of each task's end: its exit status as the wrapper saw it,
// how it ended, its wall and CPU seconds.
TEST(Tasks, EachTasksEndIsLoggedWithItsStatusAndTimes) {
    struct CASE {
        const char* command;
        const char* extra;
        int job_status;
        const char* how;  // the text between "exit status " and "; wall"
        double min_wall, min_cpu;
    } cases[] = {
        {"burn 0.5", "", 0, "0", 0.5, 0.4},
        {"exit 3", "", 195, "3", 0, 0},
        {"sleep 60", "<time_limit>1</time_limit>", 0, "0, stopped at its time limit", 1.0, 0},
    };
    for (const CASE& c : cases) {
        WRAPPER_SLOT slot;
        std::string child = slot.add_program("test_child");
        slot.write("job.xml", job_xml(task_xml(child, c.command, c.extra)));
        ASSERT_EQ(slot.run_to_end(), c.job_status) << slot.log();
        std::string start = "wrapper: task " + child + " ended: exit status " + c.how + "; wall ";
        std::string line;
        for (const std::string& m : log_messages(slot.read("stderr.txt"))) {
            if (m.compare(0, start.size(), start) == 0) line = m;
        }
        double wall = -1, cpu = -1;
        char end[8] = "";
        ASSERT_EQ(sscanf(line.c_str() + std::min(line.size(), start.size()), "%lf s, CPU %lf %7s", &wall, &cpu, end), 3)
            << c.command << "\n" << slot.log();
        EXPECT_STREQ(end, "s") << line;
        EXPECT_GE(wall, c.min_wall) << line;
        // Wine's count of another process's CPU time holds next to nothing.
        if (!running_under_wine()) EXPECT_GE(cpu, c.min_cpu) << line;
    }
}

// A task's output without a line end, in the wrapper's standard error, ends
// the line before the wrapper's next line.
TEST(Tasks, OutputWithoutALineEndLeavesTheNextLogLineWhole) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("in.txt", "no line end");
    slot.write("job.xml", job_xml(task_xml(child, "copyin", "<stdin_filename>in.txt</stdin_filename>")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    std::vector<std::string> lines = lines_of(slot.read("stderr.txt"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "no line end"), lines.end()) << slot.log();
    std::vector<std::string> messages = log_messages(slot.read("stderr.txt"));
    std::string ended = "wrapper: task " + child + " ended: exit status 0; wall ";
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [&](const std::string& m) { return m.compare(0, ended.size(), ended) == 0; }))
        << slot.log();
}

TEST(Tasks, KilledWrapperRestartsAfterTheFinishedTasksAndLeavesNothingBehind) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "touch first.count") +
                                  task_xml(child, "spawn [ pidfile grandchild.pid sleep 120 ] pidfile second.pid sleep 120")));
    ASSERT_TRUE(slot.start());
    uint32_t second = slot.pid_in("second.pid");
    uint32_t grandchild = slot.pid_in("grandchild.pid");
    ASSERT_GT(second, 0u);
    ASSERT_GT(grandchild, 0u);
    terminate_pids({slot.run.pid});
    ASSERT_NE(slot.wait_for_end(), -9999);

    // The second start runs the second task only, this time a short one.
    slot.write("job.xml", job_xml(task_xml(child, "touch first.count") + task_xml(child, "touch second.done")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_EQ(slot.read("first.count"), "x");
    EXPECT_TRUE(slot.exists("second.done"));
    EXPECT_TRUE(wait_until_ended(second));
    EXPECT_TRUE(wait_until_ended(grandchild));
}

// A wrapper killed the moment its task has started may not leave the task
// behind: the task is on record (Linux: its process group; Windows: its
// process id and creation time) before it runs at all.
TEST(Tasks, TheTaskIsOnRecordBeforeItRuns) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "copy .wrapper_task_groups seen.txt pidfile task.pid sleep 60");
    ASSERT_TRUE(slot.start());
    uint32_t task = slot.pid_in("task.pid");
    ASSERT_GT(task, 0u);
    EXPECT_EQ(slot.read("seen.txt").rfind(std::to_string(task) + " ", 0), 0u) << slot.read("seen.txt");
}

// A wrapper killed outright (Linux: SIGKILL; Windows: TerminateProcess)
// while its task runs: the task ends soon after, without waiting for the
// slot's next start (Linux: its parent-death signal; Windows: its job).
TEST(Tasks, AKilledWrapperTakesItsRunningTaskWithIt) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "pidfile task.pid sleep 120");
    ASSERT_TRUE(slot.start());
    uint32_t task = slot.pid_in("task.pid");
    ASSERT_GT(task, 0u);
    terminate_pids({slot.run.pid});
    ASSERT_NE(slot.wait_for_end(30), -9999);
    EXPECT_TRUE(wait_until_ended(task, 10)) << "the task outlived its killed wrapper";
    if (process_is_running(task)) terminate_pids({task});
}

TEST(Tasks, AnApplicationNameTooLongCountsAsMissing) {
    WRAPPER_SLOT slot;
    std::string name(300, 'a');
    slot.write("job.xml", job_xml(task_xml(name, "")));
    EXPECT_EQ(slot.run_to_end(), 1);
    EXPECT_TRUE(has_message(slot.log(), "application " + name + " missing: the name is longer than 255 characters"))
        << slot.log();
}

// A standard file that cannot be opened is named, with the reason.
TEST(Tasks, AStandardFileThatCannotBeOpenedIsNamedWithTheReason) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "touch ran.txt", "<stdin_filename>no_such_input.txt</stdin_filename>")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_TRUE(slot.exists("ran.txt"));
    EXPECT_TRUE(has_message(slot.log(), "Error: startup_info.hStdInput is NULL")) << slot.log();
    // POSIX says it as strerror does; Win32 gives the system's sentence.
    std::string line = "wrapper: task " + child + ": can't open its standard input no_such_input.txt: ";
    if (!PLATFORM_IS_WIN32) line += "No such file or directory";
    EXPECT_NE(slot.log().find(line), std::string::npos) << slot.log();
}

TEST(Tasks, ADaemonThatEndsOnItsOwnIsReportedOnce) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "exit 7", "<daemon/>") + task_xml(child, "await go")));
    ASSERT_TRUE(slot.start());
    std::string message = "wrapper: daemon " + child + " ended on its own with exit status 0x7";
    EXPECT_TRUE(wait_for([&] { return has_message(slot.log(), message); })) << slot.log();
    slot.write("go", "");
    ASSERT_EQ(slot.wait_for_end(), 0) << slot.log();
    std::vector<std::string> lines = log_messages(slot.log());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), message), 1) << slot.log();
}

// The wrapper's own bookkeeping has a hidden name: a task's "*" (as a shell
// expands it) does not take it.
TEST(Tasks, ATaskGlobDoesNotTakeTheWrapperBookkeeping) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "pidfile task.pid await go ls names.txt");
    ASSERT_TRUE(slot.start());
    ASSERT_GT(slot.pid_in("task.pid"), 0u);
    // The task's record is in the slot meanwhile; the task lists the slot
    // once it is there.
    EXPECT_TRUE(wait_for([&] { return slot.exists(".wrapper_task_groups"); }));
    slot.write("go", "");
    ASSERT_EQ(slot.wait_for_end(), 0) << slot.log();
    std::vector<std::string> names = lines_of(slot.read("names.txt"));
    EXPECT_NE(std::find(names.begin(), names.end(), "job.xml"), names.end());
    for (const std::string& name : names) {
        EXPECT_EQ(name.find("wrapper_task_groups"), std::string::npos) << name;
    }
    EXPECT_FALSE(slot.exists(".wrapper_task_groups"));
}

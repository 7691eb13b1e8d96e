// A task ended by a signal has no exit code: the job fails, and the log
// names the signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

TEST(TasksPosix, TaskKilledBySignalFailsTheJobAndIsNamed) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", "<job_desc><task><application>" + child +
                              "</application><command_line>pidfile task.pid sleep 60</command_line></task></job_desc>");
    ASSERT_TRUE(slot.start());
    uint32_t pid = slot.pid_in("task.pid");
    ASSERT_GT(pid, 0u);
    kill((pid_t)pid, SIGKILL);
    EXPECT_EQ(slot.wait_for_end(), 195);
    EXPECT_TRUE(has_message(slot.log(), "app exit status: 0x89 (task " + child + ", killed by signal 9, SIGKILL)"))
        << slot.log();
}

// The wrapper holds none of the task's standard files open while it runs.
TEST(TasksPosix, WrapperKeepsNoStandardFileOfTheTaskOpen) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("in.txt", "input\n");
    slot.write("job.xml", "<job_desc><task><application>" + child +
                              "</application><command_line>pidfile task.pid sleep 3</command_line>"
                              "<stdout_filename>out.txt</stdout_filename><stderr_filename>err.txt</stderr_filename>"
                              "<stdin_filename>in.txt</stdin_filename></task></job_desc>");
    ASSERT_TRUE(slot.start());
    ASSERT_GT(slot.pid_in("task.pid"), 0u);
    std::vector<std::string> open_files;
    std::string fd_dir = "/proc/" + std::to_string(slot.run.pid) + "/fd";
    for (const auto& e : fs::directory_iterator(fd_dir)) {
        std::error_code ec;
        open_files.push_back(fs::read_symlink(e.path(), ec).filename().string());
    }
    for (const char* name : {"out.txt", "err.txt", "in.txt"}) {
        EXPECT_EQ(std::count(open_files.begin(), open_files.end(), name), 0) << name;
    }
    EXPECT_EQ(slot.wait_for_end(), 0);
}

// A named output file that cannot be opened is left out: the task's output
// goes nowhere, not into the wrapper's log.
TEST(TasksPosix, StandardFileThatCannotBeOpenedIsLeftOut) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", "<job_desc><task><application>" + child +
                              "</application><command_line>print not-for-the-log</command_line>"
                              "<stdout_filename>no_such_dir/out.txt</stdout_filename></task></job_desc>");
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "Error: startup_info.hStdOutput is NULL")) << slot.log();
    EXPECT_FALSE(has_message(slot.log(), "not-for-the-log")) << slot.log();
}

// A script whose "#!" line names a missing program fails to start with
// "No such file or directory" although the script exists: the log says
// which program is missing.
TEST(TasksPosix, AScriptWhoseInterpreterIsMissingSaysSo) {
    WRAPPER_SLOT slot;
    slot.write("run.sh", "#!/no/such/interpreter -x\necho hi\n");
    chmod(slot.file("run.sh").c_str(), 0755);
    slot.write("job.xml", job_xml(task_xml("run.sh", "")));
    EXPECT_EQ(slot.run_to_end(), seen_exit_status(-148)) << slot.log();
    EXPECT_TRUE(has_message(slot.log(),
                            "wrapper: the program named on the first line of run.sh could not be found: "
                            "#!/no/such/interpreter -x"))
        << slot.log();
}

// A script saved with CRLF line ends asks for "/bin/sh\r": the log says so
// rather than that /bin/sh is missing.
TEST(TasksPosix, AScriptWithCrlfLineEndsSaysSo) {
    WRAPPER_SLOT slot;
    slot.write("run.sh", "#!/bin/sh\r\necho hi\r\n");
    chmod(slot.file("run.sh").c_str(), 0755);
    slot.write("job.xml", job_xml(task_xml("run.sh", "")));
    EXPECT_EQ(slot.run_to_end(), seen_exit_status(-148)) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "wrapper: the first line of run.sh ends in a carriage return (CRLF line ends), "
                                        "which the system takes as part of the program's name: #!/bin/sh"))
        << slot.log();
    EXPECT_FALSE(has_message(slot.log(), "could not be found")) << slot.log();
}

// A script in an exec_dir that is not there: the directory is named, not
// the script's interpreter.
TEST(TasksPosix, AScriptInAMissingExecDirNamesTheDirectory) {
    WRAPPER_SLOT slot;
    slot.write("ok.sh", "#!/bin/sh\nexit 0\n");
    chmod(slot.file("ok.sh").c_str(), 0755);
    slot.write("job.xml", job_xml(task_xml("ok.sh", "", "<exec_dir>nowhere</exec_dir>")));
    EXPECT_EQ(slot.run_to_end(), seen_exit_status(-148)) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "wrapper: the task's exec_dir nowhere does not exist")) << slot.log();
    EXPECT_FALSE(has_message(slot.log(), "first line")) << slot.log();
}


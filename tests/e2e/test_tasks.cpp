// Tasks as the wrapper runs them: command line, environment, standard files,
// working directory, failures to start, time limits, restarts.
#include <gtest/gtest.h>

#include "common/own_process.h"
#include "tests/e2e/wrapper_slot.h"

namespace {

int pid_in(const WRAPPER_SLOT& slot, const std::string& name) {
    for (int i = 0; i < 200 && !slot.exists(name); i++) test_support::sleep_seconds(0.05);
    return atoi(slot.read(name).c_str());
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) lines.push_back(line);
    return lines;
}

}  // namespace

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
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "print to-the-log")));
    ASSERT_EQ(slot.run_to_end(), 0);
    EXPECT_TRUE(has_message(slot.log(), "to-the-log")) << slot.log();
}

TEST(Tasks, ExecDirIsTheWorkingDirectory) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    test_support::fs::create_directory(slot.file("sub"));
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
}

TEST(Tasks, TimeLimitStopsTheTaskAsASuccess) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "pidfile slow.pid sleep 60", "<time_limit>2</time_limit>") +
                                  task_xml(child, "args next.txt")));
    ASSERT_EQ(slot.run_to_end({}, 30), 0) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "task " + child + " reached time limit 2")) << slot.log();
    EXPECT_TRUE(slot.exists("next.txt"));
    EXPECT_FALSE(process_alive(pid_in(slot, "slow.pid")));
}

TEST(Tasks, ProgressAndCheckpointsOfATaskAreRecorded) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "fraction frac 0.5 touch ckpt sleep 1.5 touch ckpt sleep 1.5",
                                           "<fraction_done_filename>frac</fraction_done_filename>"
                                           "<checkpoint_filename>ckpt</checkpoint_filename>")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_EQ(slot.read("wrapper_checkpoint.txt").substr(0, 2), "1 ");
}

TEST(Tasks, KilledWrapperRestartsAfterTheFinishedTasksAndLeavesNothingBehind) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "touch first.count") +
                                  task_xml(child, "spawn [ pidfile grandchild.pid sleep 120 ] pidfile second.pid sleep 120")));
    ASSERT_TRUE(slot.start());
    int second = pid_in(slot, "second.pid");
    int grandchild = pid_in(slot, "grandchild.pid");
    ASSERT_GT(second, 0);
    ASSERT_GT(grandchild, 0);
    slot.run.kill();

    // The second start runs the second task only, this time a short one.
    slot.write("job.xml", job_xml(task_xml(child, "touch first.count") + task_xml(child, "touch second.done")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_EQ(slot.read("first.count"), "x");
    EXPECT_TRUE(slot.exists("second.done"));
    EXPECT_FALSE(process_alive(second));
    EXPECT_FALSE(process_alive(grandchild));
}

TEST(Tasks, AnApplicationNameTooLongCountsAsMissing) {
    WRAPPER_SLOT slot;
    std::string name(300, 'a');
    slot.write("job.xml", job_xml(task_xml(name, "")));
    EXPECT_EQ(slot.run_to_end(), 1);
    EXPECT_TRUE(has_message(slot.log(), "application " + name + " missing: the name is longer than 255 characters"))
        << slot.log();
}

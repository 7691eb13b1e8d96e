// The wrapper as a whole program: job-file and checkpoint failures, the task
// loop, exit statuses and restarts.
#include <gtest/gtest.h>

#include "common/build_version.h"
#include "tests/e2e/wrapper_slot.h"
#include "zip/zip_engine.h"

using namespace test_support;

// A second wrapper started in a slot where one still runs changes nothing
// there until it holds the lock (35 s later), and then goes on from what the
// first one finished: it runs neither task again.
TEST(Driver, SlowASecondWrapperInABusySlotRunsNothingTheFirstFinished) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The text goes both into data.txt and into an input.zip made from it. Both names are
    // relative, so the archive call runs with the slot as the current directory; otherwise
    // input.zip would land elsewhere and the wrapper would not find it.
    auto make_input = [&](const std::string& text) {
        slot.write("data.txt", text);
        ZIP_CREATE_OPTIONS options;
        options.quiet = true;
        const char* files[] = {"data.txt"};
        CURRENT_DIR cd(slot.dir.path);
        return zip_create_archive("input.zip", files, 1, options) == ZIP_OK;
    };
    ASSERT_TRUE(make_input("first"));
    // The first task holds its wrapper, and so the lock, until the file go appears. That gives the
    // second wrapper time to meet a busy slot. The count files show afterwards how often each task
    // ran.
    slot.write("job.xml", job_xml("<unzip_input><zipfilename>input.zip</zipfilename></unzip_input>\n" +
                                  task_xml(child, "pidfile first.pid await go touch first.count") +
                                  task_xml(child, "touch second.count")));
    ASSERT_TRUE(slot.start());
    // A pid in first.pid means the first task is running, so the first wrapper is already past its
    // unpacking and the next check on input.zip cannot come too early.
    ASSERT_GT(slot.pid_in("first.pid"), 0u);
    EXPECT_FALSE(slot.exists("input.zip"));  // unpacked by the first wrapper

    // The second wrapper meets the lock before anything else.
    ASSERT_TRUE(make_input("second"));
    // Its log and its process are kept by a record of their own (killed
    // with it if the test ends early); it runs in the same slot.
    // Its log lines go to the slot's stderr.txt too, marked with its pid.
    WRAPPER_SLOT second;
    ASSERT_TRUE(second.run.start({bin_path("wrapper")}, slot.dir.path.string(), second.log_path));
    // Both wrappers write to the same stderr.txt, so the checks below look for this prefix to tell
    // the second one's lines from the first's. The pid is known only after the start.
    std::string second_pid = "(" + std::to_string(second.run.pid) + "): ";
    ASSERT_TRUE(wait_for([&] { return slot.log().find(second_pid + "Can't acquire lockfile") != std::string::npos; }))
        << slot.log();
    EXPECT_TRUE(slot.exists("input.zip"));

    // This must follow the wait above: were the first wrapper let go earlier, the second could
    // find the lock free and the busy slot would never be met.
    slot.write("go", "");
    ASSERT_EQ(slot.wait_for_end(), 0) << slot.log();
    ASSERT_EQ(second.wait_for_end(), 0) << slot.log();
    EXPECT_EQ(slot.read("first.count"), "x");
    EXPECT_EQ(slot.read("second.count"), "x");
    // The second wrapper gets as far as starting but logs no running line, because the checkpoint
    // left by the first already counts both tasks as finished.
    EXPECT_NE(slot.log().find(second_pid + "wrapper: starting"), std::string::npos) << slot.log();
    EXPECT_EQ(slot.log().find(second_pid + "wrapper: running"), std::string::npos) << slot.log();
    // It unpacked once it held the lock.
    EXPECT_FALSE(slot.exists("input.zip"));
    EXPECT_EQ(slot.read("data.txt"), "second");
}

TEST(Driver, MissingJobFileEndsWithFopenFailed) {
    WRAPPER_SLOT slot;
    // The status passes through seen_exit_status because platforms show a negative one
    // differently: a POSIX parent sees only the low eight bits, so -108 arrives as 148.
    EXPECT_EQ(slot.run_to_end(), seen_exit_status(-108));
    EXPECT_TRUE(has_message(slot.log(), "can't open job file job.xml")) << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "can't parse job file: -108")) << slot.log();
    EXPECT_FALSE(slot.exists("noxta_finish_called"));
}

TEST(Driver, MalformedJobFileEndsWithSyntaxError) {
    // In turn: a task left open, a root element that is not a job, and a job that never closes.
    // Each gets a fresh slot, so no log line of one case can satisfy the next.
    for (const char* text : {"<job_desc><task>", "<not_a_job/>", "<job_desc>"}) {
        WRAPPER_SLOT slot;
        slot.write("job.xml", text);
        EXPECT_EQ(slot.run_to_end(), seen_exit_status(-112)) << text;
        EXPECT_TRUE(has_message(slot.log(), "can't parse job file: -112")) << slot.log();
    }
}

TEST(Driver, UnexpectedTagsAndTextsAreReportedAndTheJobRuns) {
    WRAPPER_SLOT slot;
    // The opening tag, the text and the closing tag are each reported on their own, which makes
    // three messages for one unknown element. The job has no task, so it then ends with 0.
    slot.write("job.xml", job_xml("<foo>bar</foo>\n"));
    EXPECT_EQ(slot.run_to_end(), 0);
    std::string log = slot.log();
    EXPECT_TRUE(has_message(log, "unexpected tag in job.xml: foo")) << log;
    EXPECT_TRUE(has_message(log, "unexpected text in job.xml: bar")) << log;
    EXPECT_TRUE(has_message(log, "unexpected tag in job.xml: /foo")) << log;
    EXPECT_TRUE(has_message(log, "wrapper: starting")) << log;
    EXPECT_TRUE(slot.exists("noxta_finish_called"));
}

TEST(Driver, CheckpointNamingTooManyTasksEndsWithOne) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "exit 0");
    // Two finished tasks are claimed for a job of one. A count equal to the number of tasks is
    // accepted, as the next test shows with 1 of 1.
    slot.write("wrapper_checkpoint.txt", "2 15.5\n");
    EXPECT_EQ(slot.run_to_end(), 1);
    EXPECT_TRUE(has_message(slot.log(), "Checkpoint file: ntasks_completed too large: 2 > 1")) << slot.log();
}

TEST(Driver, AllTasksDoneRunsNoTaskButStartsAndStopsDaemons) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The daemon would sleep for a minute by itself, so it is still there to be stopped when the
    // wrapper finds no task left to run.
    slot.write("job.xml", job_xml(task_xml(child, "args ran.txt") +
                                  task_xml(child, "pidfile daemon.pid sleep 60", "<daemon/>")));
    slot.write("wrapper_checkpoint.txt", "1 3.0\n");
    EXPECT_EQ(slot.run_to_end(), 0);
    EXPECT_FALSE(slot.exists("ran.txt"));
    EXPECT_TRUE(slot.exists("noxta_finish_called"));
    // The daemon was started (and stopped at once, as no task was left).
    EXPECT_NE(slot.log().find("wrapper: running " + child + " (pidfile daemon.pid sleep 60)"), std::string::npos)
        << slot.log();
}

TEST(Driver, CheckpointThatDoesNotParseRunsFromTheFirstTask) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "args first.txt") + task_xml(child, "args second.txt")));
    slot.write("wrapper_checkpoint.txt", "not a checkpoint\n");
    EXPECT_EQ(slot.run_to_end(), 0);
    EXPECT_TRUE(slot.exists("first.txt"));
    EXPECT_TRUE(slot.exists("second.txt"));
    int n = 0;
    // Starting at -1 lets the last check pass only on a value really read from the file.
    double cpu = -1;
    ASSERT_EQ(sscanf(slot.read("wrapper_checkpoint.txt").c_str(), "%d %lf", &n, &cpu), 2);
    EXPECT_EQ(n, 2);
    EXPECT_GE(cpu, 0.0);
}

TEST(Driver, FailingTaskEndsWith195AndLeavesTheCheckpointAtIt) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The tasks succeed, fail and stay unstarted in that order. The failing task's own status, 3,
    // appears only in the log; the wrapper itself ends with 195.
    slot.write("job.xml", job_xml(task_xml(child, "exit 0") + task_xml(child, "exit 3") +
                                  task_xml(child, "args third.txt")));
    EXPECT_EQ(slot.run_to_end(), 195);
    EXPECT_TRUE(has_message(slot.log(), "app exit status: 0x3 (task " + child + ")")) << slot.log();
    EXPECT_FALSE(slot.exists("third.txt"));
    EXPECT_FALSE(slot.exists("noxta_finish_called"));
    // Only the count and the space after it are compared, since the CPU time that follows varies.
    // The space also keeps a count such as 10 from passing for 1. A restart would begin again at
    // the failed task.
    EXPECT_EQ(slot.read("wrapper_checkpoint.txt").substr(0, 2), "1 ");
}

TEST(Driver, NthreadsExpandsAndArgumentsAreAppended) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The child lists its arguments in args.txt, one to a line, and exits at exit 0, so the words
    // after that are recorded but not carried out.
    slot.write("job.xml", job_xml(task_xml(child, "args args.txt exit 0 $NTHREADS", "<append_cmdline_args/>")));
    EXPECT_EQ(slot.run_to_end({"--nthreads", "4", "-x"}), 0);
    std::string args = slot.read("args.txt");
    // The first 4 is the expanded $NTHREADS. The rest is the wrapper's whole command line, in
    // which --nthreads and its value are kept although the wrapper has used them.
    EXPECT_NE(args.find("4\n--nthreads\n4\n-x\n"), std::string::npos) << args;
}

TEST(Driver, TrailingNthreadsWithoutValueIsReportedAndIgnored) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "args args.txt exit 0 $NTHREADS");
    EXPECT_EQ(slot.run_to_end({"--nthreads"}), 0);
    EXPECT_TRUE(has_message(slot.log(), "wrapper: --nthreads has no value; using 1")) << slot.log();
    // The newlines on both sides make 1 a whole argument, so a digit inside a path cannot match.
    EXPECT_NE(slot.read("args.txt").find("\n1\n"), std::string::npos);
}

TEST(Driver, ProjectDirOfTheInitDataExpandsInTheJobFile) {
    WRAPPER_SLOT slot;
    fs::create_directory(slot.file("project"));
    std::string child = "test_child" NOXTA_EXE_SUFFIX;
    // The program is copied only into project, not into the slot itself, so the task can start
    // only if $PROJECT_DIR is expanded in its application name. The second use, in the command
    // line, is checked through args.txt.
    fs::copy_file(bin_path("test_child"), slot.file("project/" + child));
    slot.write("init_data.xml",
               "<app_init_data>\n<project_dir>project</project_dir>\n</app_init_data>\n");
    slot.write("job.xml", job_xml(task_xml("$PROJECT_DIR/" + child, "args args.txt exit 0 $PROJECT_DIR/data")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_NE(slot.read("args.txt").find("\nproject/data\n"), std::string::npos) << slot.read("args.txt");
    EXPECT_NE(slot.log().find("wrapper: running project/" + child), std::string::npos) << slot.log();
}

TEST(Driver, NegativeCheckpointCountRunsEveryTask) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "touch first.txt") + task_xml(child, "touch second.txt")));
    // Unlike a line that does not parse, this one has a number where the count belongs, but one
    // below zero. It must count as no task finished, not as a position in the task list.
    slot.write("wrapper_checkpoint.txt", "-3 nan\n");
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_TRUE(slot.exists("first.txt"));
    EXPECT_TRUE(slot.exists("second.txt"));
}

TEST(Driver, ProjectDirWithoutInitDataIsTheSlot) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    // With no init_data.xml to name a directory, the variable becomes a single dot, so the program
    // is run as ./ and its name.
    slot.write("job.xml", job_xml(task_xml("$PROJECT_DIR/" + child, "touch ran.txt")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_TRUE(slot.exists("ran.txt"));
    EXPECT_NE(slot.log().find("wrapper: running ./" + child), std::string::npos) << slot.log();
}

TEST(Driver, VersionAndHelpOnlyAsTheOneWord) {
    {
        WRAPPER_SLOT slot;
        EXPECT_EQ(slot.run_to_end({"--version"}), 0);
        // The output is compared whole, so one extra line would fail the test. The two files
        // checked next are made when the runtime starts; their absence shows that the word is
        // answered before that.
        EXPECT_EQ(test_support::read_text(slot.log_path), std::string("wrapper ") + noxta_build_version() + "\n");
        EXPECT_FALSE(slot.exists("noxta_lockfile"));
        EXPECT_FALSE(slot.exists("stderr.txt"));
    }
    {
        WRAPPER_SLOT slot;
        EXPECT_EQ(slot.run_to_end({"--help"}), 0);
        EXPECT_NE(slot.log().find("Usage: wrapper [--nthreads N] [WORDS...]"), std::string::npos) << slot.log();
    }
    // With any other word they are words for the tasks, and the job runs.
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The task exits before it would read the appended words as its commands.
    slot.write("job.xml", job_xml(task_xml(child, "args args.txt exit 0", "<append_cmdline_args/>")));
    EXPECT_EQ(slot.run_to_end({"--version", "-x"}), 0) << slot.log();
    std::string args = slot.read("args.txt");
    // The first line is the program's own path, which differs between slots, so the comparison
    // starts after the first newline. Without a newline, npos + 1 wraps to 0 and the whole text is
    // compared, which fails and shows it.
    EXPECT_EQ(args.substr(args.find('\n') + 1), "args\nargs.txt\nexit\n0\n--version\n-x\n");
    EXPECT_TRUE(slot.exists("noxta_finish_called"));
}

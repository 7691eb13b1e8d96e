// The platform-free parts of a task: command forms, progress and checkpoint
// files, and the job's fraction done.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "tests/test_support.h"
#include "wrapper/checkpoint.h"
#include "wrapper/progress.h"
#include "wrapper/task.h"
#include "wrapper/task_launch.h"

using namespace test_support;

// Slashes turn to backslashes in the path only, and the blank after it stays even when there are
// no arguments, as in "app.exe" followed by a space. A name ending in .bat or .cmd is run through
// cmd.exe /c.
TEST(TaskForms, WindowsCommandLineQuotesThePathAndKeepsTheBlank) {
    struct CASE {
        const char* path;
        const char* command_line;
        const char* expected;
    } cases[] = {
        {"../../projects/p/bin/app.exe", "-v", "\"..\\..\\projects\\p\\bin\\app.exe\" -v"},
        {"app.exe", "", "\"app.exe\" "},
        {"run.bat", "-v", "cmd.exe /c \"run.bat\" -v"},
        {"dir/run.cmd", "", "cmd.exe /c \"dir\\run.cmd\" "},
        {"RUN.BAT", "x", "\"RUN.BAT\" x"},  // the suffix test is case-sensitive
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(windows_command_line(c.path, c.command_line), c.expected) << c.path;
    }
}

// Quotes group words and are dropped, and a closing quote ends its word, so "d e"f gives two
// arguments. No shell sees the line: $(rm -rf /) stays three literal words.
TEST(TaskForms, PosixArgumentsAreThePathAndTheSplitWords) {
    EXPECT_EQ(posix_argument_vector("./app", "a 'b c' \"d e\"f  --x=$(rm -rf /)"),
              (std::vector<std::string>{"./app", "a", "b c", "d e", "f", "--x=$(rm", "-rf", "/)"}));
    EXPECT_EQ(posix_argument_vector("/bin/app", ""), (std::vector<std::string>{"/bin/app"}));
}

TEST(TaskForms, EnvironmentBlockEndsWithTwoZeros) {
    std::string block = environment_block({"A=1", "BB=2"});
    // The length is given because a string built from the literal alone would stop at the first
    // zero: 4 bytes for A=1, 5 for BB=2, each with its zero, and 1 for the end make 10.
    EXPECT_EQ(block, std::string("A=1\0BB=2\0\0", 10));
}

// A line that is no number is passed over, so 0.5 survives the words after it, but nan counts as
// the last number and gives 0 rather than the 0.3 before it.
TEST(TaskForms, FractionDoneIsTheLastNumberOfTheTailClamped) {
    TEMP_DIR dir;
    struct CASE {
        std::string text;
        double expected;
    } cases[] = {
        {"0.1\n0.2\n0.35\n", 0.35},
        {"1.7\n", 1.0},
        {"-3\n", 0.0},
        {"text only\n", 0.0},
        {"0.5\nnot a number\n", 0.5},
        // Only the last 32 bytes are read: the early 0.9 is out of reach.
        {"0.9\n" + std::string(40, 'x') + "\n", 0.0},
        {std::string(300, '0') + ".25\n0.4", 0.4},
        {"0.3\nnan\n", 0.0},
        {"inf\n", 1.0},
    };
    TASK task;
    EXPECT_EQ(task.fraction_done_from_file(), 0.0);  // no file named
    task.desc.fraction_done_filename = dir.file("fraction");
    EXPECT_EQ(task.fraction_done_from_file(), 0.0);  // file missing
    for (const CASE& c : cases) {
        // One task reads all the cases, so each rewrite must also be noticed as a change from the
        // text before it.
        write_file(task.desc.fraction_done_filename, c.text);
        EXPECT_DOUBLE_EQ(task.fraction_done_from_file(), c.expected) << c.text;
    }
}

TEST(TaskForms, CheckpointIsSeenOncePerChangeAfterTheFirstLook) {
    TEMP_DIR dir;
    TASK task;
    EXPECT_FALSE(task.checkpoint_seen());  // no file named
    task.desc.checkpoint_filename = dir.file("ckpt");
    EXPECT_FALSE(task.checkpoint_seen());  // missing: nothing recorded
    // A look that finds no file does not use up the first look, so the file written next is
    // recorded and not reported.
    EXPECT_TRUE(task.checkpoint_first_look);
    write_file(task.desc.checkpoint_filename, "1");
    EXPECT_FALSE(task.checkpoint_seen());  // the first look only records
    EXPECT_FALSE(task.checkpoint_seen());
    // The time is set forward by hand, since a rewrite this soon could fall in the same tick of
    // the file system's clock.
    fs::last_write_time(task.desc.checkpoint_filename,
                        fs::last_write_time(task.desc.checkpoint_filename) + std::chrono::seconds(5));
    EXPECT_TRUE(task.checkpoint_seen());
    EXPECT_FALSE(task.checkpoint_seen());
}

// The look before the run: a file that is there then is no checkpoint, its
// change is; a file that is not there is a checkpoint when it appears.
TEST(TaskForms, TheLookBeforeTheRunMakesAnAppearingFileACheckpoint) {
    for (bool there_before : {true, false}) {
        TEMP_DIR dir;
        TASK task;
        task.desc.checkpoint_filename = dir.file("ckpt");
        if (there_before) write_file(task.desc.checkpoint_filename, "earlier run");
        task.look_at_checkpoint_before_run();
        EXPECT_FALSE(task.checkpoint_seen()) << there_before;
        if (there_before) {
            fs::last_write_time(task.desc.checkpoint_filename,
                                fs::last_write_time(task.desc.checkpoint_filename) + std::chrono::seconds(5));
        } else {
            // Here the file counts as soon as it appears, because the look before the run already
            // found it absent; without that look its first sighting would only be recorded.
            write_file(task.desc.checkpoint_filename, "1");
        }
        EXPECT_TRUE(task.checkpoint_seen()) << there_before;
        EXPECT_FALSE(task.checkpoint_seen()) << there_before;
    }
}

// The weights sum to 4, so the shares are 0.25, 0.5 and 0.25: half of task 1 gives 0.25 + 0.5 *
// 0.5 = 0.5. The index one past the last task stands for the finished job.
TEST(Progress, WeightsGiveEachTaskItsShare) {
    std::vector<TASK> tasks(3);
    tasks[0].desc.weight = 1;
    tasks[1].desc.weight = 2;
    tasks[2].desc.weight = 1;
    JOB_PROGRESS progress;
    progress.set_weights(tasks);
    EXPECT_DOUBLE_EQ(progress.fraction_before(0), 0.0);
    EXPECT_DOUBLE_EQ(progress.fraction_during(1, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(progress.fraction_before(2), 0.75);
    EXPECT_DOUBLE_EQ(progress.fraction_before(3), 1.0);
}

TEST(Progress, WeightsThatSumToZeroGiveEqualShares) {
    std::vector<TASK> tasks(4);
    for (TASK& t : tasks) t.desc.weight = 0;
    JOB_PROGRESS progress;
    progress.set_weights(tasks);
    // Each of the four tasks has a quarter: (1 + 0.5) / 4 = 0.375.
    EXPECT_DOUBLE_EQ(progress.fraction_during(1, 0.5), 0.375);
    EXPECT_DOUBLE_EQ(progress.fraction_before(4), 1.0);
    tasks[0].desc.weight = 1;
    // An infinite sum gives no usable shares either, as infinity divided by itself is not a
    // number, so the equal shares must come back.
    tasks[1].desc.weight = std::numeric_limits<double>::infinity();
    progress.set_weights(tasks);
    EXPECT_DOUBLE_EQ(progress.fraction_during(1, 0.5), 0.375);
    // The weights 1, -1, 0 and 0 cancel to zero. Only the range is checked here, up to the index
    // past the last task with a full fraction added.
    tasks[1].desc.weight = -1;
    progress.set_weights(tasks);
    for (int i = 0; i <= 4; i++) {
        double f = progress.fraction_during(i, 1.0);
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
}

TEST(Checkpoint, SaveAndLoadRoundTrip) {
    TEMP_DIR dir;
    // The checkpoint's name is relative, so the test works inside its own directory. Declared
    // after dir, this record is destroyed first and leaves the directory before it is removed.
    CURRENT_DIR cd(dir.path);
    int n = -1;
    double cpu = -1;
    // A missing file is reported by a nonzero result, yet both outputs are set to zero; the -1
    // they start with shows that they were written.
    EXPECT_NE(load_wrapper_checkpoint(n, cpu), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(cpu, 0.0);
    save_wrapper_checkpoint(2, 15.5);
    EXPECT_EQ(read_text(WRAPPER_CHECKPOINT_FILE), "2 15.500000\n");
    EXPECT_FALSE(file_exists("wrapper_checkpoint.txt.new"));
    ASSERT_EQ(load_wrapper_checkpoint(n, cpu), 0);
    EXPECT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(cpu, 15.5);
}

// Unlike a missing file, a damaged one loads with result 0. A half-read record counts for nothing:
// "3 x" gives task 0, not 3.
TEST(Checkpoint, AFileThatDoesNotParseReadsAsZero) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    for (const char* text : {"", "garbage", "3", "3 x"}) {
        write_file(WRAPPER_CHECKPOINT_FILE, text);
        int n = -1;
        double cpu = -1;
        EXPECT_EQ(load_wrapper_checkpoint(n, cpu), 0) << text;
        EXPECT_EQ(n, 0) << text;
        EXPECT_EQ(cpu, 0.0) << text;
    }
}

TEST(Checkpoint, AFailedWriteKeepsThePreviousCheckpoint) {
    TEMP_DIR dir;
    CURRENT_DIR cd(dir.path);
    save_wrapper_checkpoint(1, 2.0);
    // A directory in the way of the temporary file makes the write fail.
    fs::create_directory("wrapper_checkpoint.txt.new");
    save_wrapper_checkpoint(5, 9.0, 0.2);
    // The old record is still whole because new text goes to the temporary file first, and a
    // failure there leaves the real name untouched.
    EXPECT_EQ(read_text(WRAPPER_CHECKPOINT_FILE), "1 2.000000\n");
}

// A disk that fills up under the wrapper, played by a file-size limit that
// the wrapper and its tasks inherit: a write past it fails with EFBIG.
#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "tests/e2e/archive_members.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

// Runs the wrapper in slot to its end under a file-size limit of bytes.
int run_with_file_size_limit(WRAPPER_SLOT& slot, size_t bytes) {
    std::vector<std::string> argv = {bin_path("fsize_limit"), std::to_string(bytes), bin_path("wrapper")};
    if (!slot.run.start(argv, slot.dir.path.string(), slot.log_path)) return -9998;
    return slot.wait_for_end();
}

}  // namespace

TEST(DiskFull, CheckpointThatDoesNotFitLeavesThePreviousOneWhole) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "touch ran_0") + task_xml(child, "touch ran_1") +
                                  task_xml(child, "touch ran_2")));
    const std::string checkpoint = "1 2.500000\n";
    slot.write("wrapper_checkpoint.txt", checkpoint);
    // Room for a task's one byte, not for the checkpoint's line.
    EXPECT_EQ(run_with_file_size_limit(slot, 8), 0) << slot.log();
    EXPECT_FALSE(slot.exists("ran_0"));
    EXPECT_TRUE(slot.exists("ran_1"));
    EXPECT_TRUE(slot.exists("ran_2"));
    EXPECT_EQ(slot.read("wrapper_checkpoint.txt"), checkpoint);
    EXPECT_FALSE(slot.exists("wrapper_checkpoint.txt.new"));

    // With room again, a restart goes on from the checkpoint that was kept.
    fs::remove(slot.file("ran_1"));
    fs::remove(slot.file("ran_2"));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_FALSE(slot.exists("ran_0"));
    EXPECT_TRUE(slot.exists("ran_1"));
    EXPECT_EQ(slot.read("wrapper_checkpoint.txt").substr(0, 2), "3 ");
}

TEST(DiskFull, PackingThatDoesNotFitFailsWithOneAndLosesNoOutput) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    // Bytes that do not compress: two copies make an archive past the limit.
    std::string data(3000, '\0');
    std::mt19937 random(7);
    for (char& c : data) c = (char)(random() & 0xff);
    slot.write("in.bin", data);
    std::string copy = "<stdin_filename>in.bin</stdin_filename>";
    slot.write("job.xml",
               job_xml(task_xml(child, "copyin touch ran_0.cnt", copy + "<stdout_filename>out_0.dat</stdout_filename>") +
                       task_xml(child, "copyin touch ran_1.cnt", copy + "<stdout_filename>out_1.dat</stdout_filename>") +
                       "<zip_output><zipfilename>results.zip</zipfilename><filename>\\.dat$</filename></zip_output>\n"));
    EXPECT_EQ(run_with_file_size_limit(slot, 4096), 1) << slot.log();
    EXPECT_NE(slot.log().find("noxta_zip() failed: "), std::string::npos) << slot.log();
    EXPECT_FALSE(slot.exists("results.zip"));
    EXPECT_FALSE(slot.exists("temp.zip"));
    EXPECT_TRUE(read_file(slot.file("out_0.dat")) == data);
    EXPECT_TRUE(read_file(slot.file("out_1.dat")) == data);
    EXPECT_EQ(slot.read("wrapper_checkpoint.txt").substr(0, 2), "2 ");

    // With room again, a restart packs what the tasks made without running them again.
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_EQ(members_of(slot.file("results.zip"), slot.file("unpacked")),
              (std::vector<std::string>{"out_0.dat", "out_1.dat"}));
    EXPECT_EQ(slot.read("ran_0.cnt"), "x");
    EXPECT_EQ(slot.read("ran_1.cnt"), "x");
}

TEST(DiskFull, FirstStartThatCannotListTheSlotIsMadeAgain) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("in.dat", "input\n");
    slot.write("job.xml", job_xml(task_xml(child, "args out.dat") +
                                  "<zip_output><zipfilename>results.zip</zipfilename><filename>\\.dat$</filename>"
                                  "</zip_output>\n"));
    // Room for a checkpoint's line, not for the list of the slot's files.
    EXPECT_EQ(run_with_file_size_limit(slot, 16), 1) << slot.log();
    EXPECT_FALSE(slot.exists("initial_file_list"));
    // Without the list no start counts as made: a checkpoint here would
    // make the next start take every file of the slot for an output.
    EXPECT_FALSE(slot.exists("wrapper_checkpoint.txt"));

    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_EQ(members_of(slot.file("results.zip"), slot.file("unpacked")), (std::vector<std::string>{"out.dat"}));
}

TEST(DiskFull, TaskThatWritesPastTheLimitEndsAsTheSystemEndsIt) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("in.bin", std::string(3000, 'x'));
    slot.write("job.xml", job_xml(task_xml(child, "copyin",
                                           "<stdin_filename>in.bin</stdin_filename>"
                                           "<stdout_filename>out.dat</stdout_filename>")));
    // The wrapper's own writes fail quietly past the limit; its task gets the
    // system's default, an end by SIGXFSZ, rather than a cut output that
    // would count as a success.
    EXPECT_EQ(run_with_file_size_limit(slot, 1000), 195) << slot.log();
    EXPECT_NE(slot.log().find("killed by signal " + std::to_string(SIGXFSZ) + ", SIGXFSZ"), std::string::npos)
        << slot.log();
}

// Files of the slot that another program (a scanner, a backup) holds open
// with no sharing while the wrapper starts: the wrapper asks to be started
// again later and changes nothing; once the file is free the job goes on.
// Slow: each start first honours the 5 s file retries.
#include <gtest/gtest.h>

#include "tests/e2e/archive_members.h"
#include "tests/e2e/wrapper_slot.h"
#include "zip/zip_engine.h"

using namespace test_support;

namespace {

struct HELD_CASE {
    const char* name;
    const char* held;  // the file held
    const char* what;  // how the wrapper names it
    // Makes the job and its slot; checks the slot after the job.
    void (*set_up)(WRAPPER_SLOT& slot, const std::string& child);
    void (*check_done)(WRAPPER_SLOT& slot);
};

const std::string TWO_TASKS_DONE_ONE = "1 3.000000\n";

const HELD_CASE CASES[] = {
    {"Checkpoint", "wrapper_checkpoint.txt", "wrapper_checkpoint.txt",
     [](WRAPPER_SLOT& slot, const std::string& child) {
         slot.write("job.xml", job_xml(task_xml(child, "touch ran_0.cnt") + task_xml(child, "touch ran_1.cnt")));
         slot.write("wrapper_checkpoint.txt", TWO_TASKS_DONE_ONE);
     },
     [](WRAPPER_SLOT& slot) {
         // The count that was kept: the first task does not run again.
         EXPECT_FALSE(slot.exists("ran_0.cnt"));
         EXPECT_EQ(slot.read("ran_1.cnt"), "x");
     }},
    {"InputArchive", "input.zip", "an input archive",
     [](WRAPPER_SLOT& slot, const std::string& child) {
         slot.write("data.src", "payload\n");
         const char* files[] = {"data.src"};
         ZIP_CREATE_OPTIONS create;
         create.junk_paths = true;
         create.quiet = true;
         CURRENT_DIR cd(slot.dir.path);
         ASSERT_EQ(zip_create_archive("input.zip", files, 1, create), 0);
         fs::remove("data.src");
         slot.write("job.xml", job_xml("<unzip_input><zipfilename>input.zip</zipfilename></unzip_input>\n" +
                                       task_xml(child, "touch ran_0.cnt")));
     },
     [](WRAPPER_SLOT& slot) {
         EXPECT_EQ(slot.read("data.src"), "payload\n");
         EXPECT_FALSE(slot.exists("input.zip"));
         EXPECT_EQ(slot.read("ran_0.cnt"), "x");
     }},
    {"InitialList", "initial_file_list", "initial_file_list",
     [](WRAPPER_SLOT& slot, const std::string& child) {
         // Both tasks are done: only the packing is left.
         slot.write("job.xml", job_xml(task_xml(child, "touch ran_0.cnt") + task_xml(child, "touch ran_1.cnt") +
                                       "<zip_output><zipfilename>results.zip</zipfilename>"
                                       "<filename>\\.dat$</filename></zip_output>\n"));
         slot.write("in.dat", "input\n");
         slot.write("out.dat", "output\n");
         slot.write("initial_file_list", "job.xml\ntest_child.exe\nin.dat\nwrapper_checkpoint.txt\n");
         slot.write("wrapper_checkpoint.txt", "2 3.000000\n");
     },
     [](WRAPPER_SLOT& slot) {
         EXPECT_EQ(members_of(slot.file("results.zip"), slot.file("unpacked")), (std::vector<std::string>{"out.dat"}));
         EXPECT_FALSE(slot.exists("ran_0.cnt"));
     }},
};

void PrintTo(const HELD_CASE& c, std::ostream* os) { *os << c.name; }

struct HeldFiles : ::testing::TestWithParam<HELD_CASE> {};

}  // namespace

TEST_P(HeldFiles, SlowTheWrapperAsksToBeStartedLaterAndThenGoesOn) {
    const HELD_CASE& c = GetParam();
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    c.set_up(slot, child);
    std::string before = read_file(slot.file(c.held));

    CHILD_PROCESS holder;
    ASSERT_TRUE(holder.start({bin_path("hold_file"), slot.file(c.held), slot.file("held"), slot.file("release")}));
    ASSERT_TRUE(wait_for([&] { return slot.exists("held"); })) << "the holder did not start";
    EXPECT_EQ(slot.run_to_end(), 0) << slot.log();
    const std::string what = c.what;
    EXPECT_EQ(slot.read("noxta_temporary_exit"), "60\nWaiting to read " + what + "\n") << slot.log();
    EXPECT_TRUE(has_message(slot.log(), "wrapper: can't read " + what + " now; asking to be started again in 60 seconds"))
        << slot.log();
    EXPECT_FALSE(slot.exists("noxta_finish_called"));
    EXPECT_FALSE(slot.exists("ran_1.cnt"));
    EXPECT_FALSE(slot.exists("results.zip"));

    slot.write("release", "");
    int status;
    ASSERT_TRUE(holder.wait(60, status));
    holder.release();
    EXPECT_TRUE(read_file(slot.file(c.held)) == before) << c.held << " changed";
    fs::remove(slot.file("noxta_temporary_exit"));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_TRUE(slot.exists("noxta_finish_called"));
    c.check_done(slot);
}

INSTANTIATE_TEST_SUITE_P(Held, HeldFiles, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HELD_CASE>& info) { return std::string(info.param.name); });

// The archive steps through the whole program: inputs unpacked before the
// first task, outputs selected and packed after the last.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/archive_members.h"
#include "tests/e2e/wrapper_slot.h"
#include "zip/zip_engine.h"

using namespace test_support;

TEST(Archives, NewFilesThatMatchAPatternArePackedOnce) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("in.dat", "initial input\n");
    slot.write("job.xml", job_xml(task_xml(child, "touch a.out touch result.txt touch b.log touch in.out") +
                                  "<zip_output><zipfilename>results.zip</zipfilename>"
                                  "<filename>\\.out$</filename><filename>^res</filename></zip_output>\n"));
    // in.out exists at the first start, so it is not an output.
    slot.write("in.out", "was here\n");
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    ASSERT_TRUE(slot.exists("results.zip")) << slot.log();
    EXPECT_FALSE(slot.exists("temp.zip"));
    EXPECT_TRUE(slot.exists("initial_file_list"));
    EXPECT_EQ(members_of(slot.file("results.zip"), slot.file("unpacked")),
              (std::vector<std::string>{"a.out", "result.txt"}));

    // A second run finds the archive's name and does not pack again: its
    // time, set an hour back, stays.
    auto before = fs::last_write_time(slot.file("results.zip")) - std::chrono::hours(1);
    fs::last_write_time(slot.file("results.zip"), before);
    slot.write("wrapper_checkpoint.txt", "0 0\n");
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_EQ(fs::last_write_time(slot.file("results.zip")), before);
}

TEST(Archives, SoftLinkedInputIsUnpackedAndOnlyTheLinkGoes) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    // The archive lives outside the slot's own names, reached by a link.
    fs::create_directory(slot.file("project"));
    write_file(slot.file("project/data.txt"), "payload\n");
    const char* files[] = {"project/data.txt"};
    ZIP_CREATE_OPTIONS create;
    create.junk_paths = true;
    create.quiet = true;
    create.level = 9;
    {
        CURRENT_DIR cd(slot.dir.path);
        ASSERT_EQ(zip_create_archive("project/input.zip", files, 1, create), 0);
    }
    slot.write("input.zip", "<soft_link>project/input.zip</soft_link>\n");
    slot.write("job.xml", job_xml("<unzip_input><zipfilename>input.zip</zipfilename></unzip_input>\n" +
                                  task_xml(child, "args ran.txt")));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_EQ(slot.read("data.txt"), "payload\n");
    EXPECT_FALSE(slot.exists("input.zip"));
    EXPECT_TRUE(slot.exists("project/input.zip"));
    EXPECT_TRUE(slot.exists("ran.txt"));
}

// An input archive that is not there is skipped, as after unpacking; before
// the first start has recorded its files, the log says so.
TEST(Archives, AMissingInputArchiveIsLoggedOnAFirstStartOnly) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml("<unzip_input><zipfilename>inputs.zip</zipfilename></unzip_input>\n" +
                                  task_xml(child, "args ran.txt") +
                                  "<zip_output><zipfilename>out.zip</zipfilename><filename>^ran</filename>"
                                  "</zip_output>\n"));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_TRUE(slot.exists("ran.txt"));
    EXPECT_TRUE(has_message(slot.log(), "wrapper: skipped input archive inputs.zip: not in the slot")) << slot.log();

    // A restart finds initial_file_list: the archive may have been unpacked.
    slot.write("wrapper_checkpoint.txt", "0 0\n");
    fs::remove(slot.file("stderr.txt"));
    fs::remove(slot.log_path);
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_FALSE(has_message(slot.log(), "wrapper: skipped input archive inputs.zip: not in the slot")) << slot.log();
}

TEST(Archives, DamagedInputEndsWithOne) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("input.zip", "PK\x03\x04 not really an archive");
    slot.write("job.xml", job_xml("<unzip_input><zipfilename>input.zip</zipfilename></unzip_input>\n" +
                                  task_xml(child, "args ran.txt")));
    EXPECT_EQ(slot.run_to_end(), 1);
    EXPECT_NE(slot.log().find("noxta_unzip() error: "), std::string::npos) << slot.log();
    EXPECT_FALSE(slot.exists("ran.txt"));
}

TEST(Archives, PatternThatDoesNotCompileEndsWithOne) {
    WRAPPER_SLOT slot;
    slot.write("job.xml", job_xml("<zip_output><zipfilename>o.zip</zipfilename><filename>(unclosed</filename></zip_output>\n"));
    EXPECT_EQ(slot.run_to_end(), 1);
    EXPECT_NE(slot.log().find("re_comp_w() failed: "), std::string::npos) << slot.log();
    EXPECT_NE(slot.log().find("job.xml: the filename pattern (unclosed of zip_output does not compile: "),
              std::string::npos)
        << slot.log();
}

TEST(Archives, PatternThatBacktracksWithoutBoundEndsWithOne) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    std::string name(40, 'a');
    slot.write("job.xml", job_xml(task_xml(child, "touch " + name) +
                                  "<zip_output><zipfilename>o.zip</zipfilename>"
                                  "<filename>(a|.)*\\s</filename></zip_output>\n"));
    EXPECT_EQ(slot.run_to_end(), 1);
    EXPECT_NE(slot.log().find("output pattern (a|.)*\\s failed on file " + name + ": "), std::string::npos)
        << slot.log();
    EXPECT_FALSE(slot.exists("o.zip"));
}

TEST(Archives, TheWrapperBookkeepingIsNotPacked) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "touch made.txt") +
                                  "<zip_output><zipfilename>out.zip</zipfilename>"
                                  "<filename>\\.txt$</filename></zip_output>\n"));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    // The checkpoint counts as there at the start (the list names it);
    // stderr.txt, which the runtime's start makes, counts as new.
    EXPECT_EQ(members_of(slot.file("out.zip"), slot.file("unpacked")),
              (std::vector<std::string>{"made.txt", "stderr.txt"}));
    // The list is taken once the runtime holds the lock, but what its start
    // made (the lock file, stderr.txt) does not count as there at the start.
    std::vector<std::string> initial = lines_of(slot.read("initial_file_list"));
    EXPECT_NE(std::find(initial.begin(), initial.end(), "job.xml"), initial.end());
    EXPECT_EQ(std::find(initial.begin(), initial.end(), "noxta_lockfile"), initial.end());
    EXPECT_EQ(std::find(initial.begin(), initial.end(), "stderr.txt"), initial.end());
}

TEST(Archives, StaleTempArchiveAndLockFileAreNeverMembers) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    // A temp.zip left by an interrupted pack is new to the slot like an output.
    slot.write("job.xml", job_xml(task_xml(child, "touch temp.zip touch made.dat") +
                                  "<zip_output><zipfilename>out.zip</zipfilename>"
                                  "<filename>.</filename></zip_output>\n"));
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    std::vector<std::string> members = members_of(slot.file("out.zip"), slot.file("unpacked"));
    EXPECT_EQ(std::count(members.begin(), members.end(), "made.dat"), 1);
    EXPECT_EQ(std::count(members.begin(), members.end(), "temp.zip"), 0);
    EXPECT_EQ(std::count(members.begin(), members.end(), "noxta_lockfile"), 0);
}

// Without its list of initial files every file of the slot would pass for
// an output: the job ends at once with status 1 and runs nothing. (The
// list's temporary file is held by a directory of its name, so the open is
// retried for the full five seconds.)
TEST(Archives, SlowAnInitialFileListThatCannotBeWrittenEndsWithOne) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    fs::create_directory(slot.file("initial_file_list_temp"));
    slot.write("job.xml", job_xml(task_xml(child, "touch ran.txt") +
                                  "<zip_output><zipfilename>out.zip</zipfilename><filename>.</filename></zip_output>\n"));
    EXPECT_EQ(slot.run_to_end(), 1);
    EXPECT_TRUE(has_message(slot.log(), "can't create initial_file_list_temp")) << slot.log();
    EXPECT_FALSE(slot.exists("ran.txt"));
    EXPECT_FALSE(slot.exists("noxta_finish_called"));
}

// Files of the slot that go away under the wrapper: what a restart makes of
// the slot then.
#include <gtest/gtest.h>

#include "tests/e2e/archive_members.h"
#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

TEST(RemovedFiles, CheckpointDeletedBeforeARestartRunsTheJobAgainAndPacksAllItsOutputs) {
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("in.dat", "input\n");
    slot.write("job.xml", job_xml(task_xml(child, "args out_0.dat") +
                                  task_xml(child, "pidfile task_1.pid await go args out_1.dat") +
                                  "<zip_output><zipfilename>results.zip</zipfilename><filename>\\.dat$</filename>"
                                  "</zip_output>\n"));
    ASSERT_TRUE(slot.start());
    ASSERT_NE(slot.pid_in("task_1.pid"), 0u) << slot.log();
    // The first task is done and counted; then the count goes, and so does
    // the wrapper, as a host that crashed might leave it.
    fs::remove(slot.file("wrapper_checkpoint.txt"));
    terminate_pids({slot.run.pid});
    slot.wait_for_end();

    // The restart knows no finished task and runs both, but the files of the
    // first start are still the initial ones: out_0.dat, there now, is an
    // output and in.dat is not.
    slot.write("go", "");
    ASSERT_EQ(slot.run_to_end(), 0) << slot.log();
    EXPECT_EQ(members_of(slot.file("results.zip"), slot.file("unpacked")),
              (std::vector<std::string>{"out_0.dat", "out_1.dat"}));
}

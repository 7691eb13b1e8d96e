// Every way out of a job ends every process of the job first: a daemon's
// child and a task's orphan are gone when the wrapper has ended, whatever
// ended the job, and the wrapper ends with the status (and the finish
// marker) of that way out.
#include <gtest/gtest.h>

#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

struct WAY_OUT {
    const char* label;
    // The job after the daemon and the task that waits for the daemon's
    // child: "%C" is the test program.
    std::string rest;
    int status;  // as the wrapper ends with it
    const char* message;
    bool finished;  // noxta_finish_called left in the slot
};

class WaysOut : public ::testing::TestWithParam<WAY_OUT> {};

std::string with_program(std::string text, const std::string& program) {
    for (size_t at; (at = text.find("%C")) != std::string::npos;) text.replace(at, 2, program);
    return text;
}

}  // namespace

TEST_P(WaysOut, NoProcessOfTheJobOutlivesIt) {
    const WAY_OUT& way = GetParam();
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("not_a_program.exe", "this is text, not a program\n");
    slot.write("job.xml",
               job_xml(task_xml(child, "spawn [ pidfile daemon_child.pid sleep 120 ] sleep 120", "<daemon/>") +
                       task_xml(child, "spawn [ pidfile orphan.pid sleep 120 ] await daemon_child.pid await orphan.pid") +
                       with_program(way.rest, child)));
    ASSERT_EQ(slot.run_to_end(), seen_exit_status(way.status)) << slot.log();
    EXPECT_NE(slot.log().find(way.message), std::string::npos) << slot.log();
    EXPECT_EQ(slot.exists("noxta_finish_called"), way.finished);
    for (const char* name : {"daemon_child.pid", "orphan.pid"}) {
        uint32_t pid = slot.pid_in(name);
        ASSERT_GT(pid, 0u) << name;
        EXPECT_TRUE(wait_until_ended(pid)) << name << ": its process outlived the job";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaysOut,
    ::testing::Values(
        WAY_OUT{"success", "", 0, "called noxta_finish", true},
        WAY_OUT{"task_fails", task_xml("%C", "exit 3"), 195, "app exit status: 0x3", false},
        WAY_OUT{"program_missing", task_xml("no_such_program", ""), 1, "application no_such_program missing", false},
        WAY_OUT{"program_cannot_start", task_xml("not_a_program.exe", ""), -148, "can't run app: ", false},
        // Nothing matches the pattern: the engine refuses an empty archive.
        WAY_OUT{"packing_fails",
                "<zip_output><zipfilename>out.zip</zipfilename><filename>^nothing$</filename></zip_output>\n", 1,
                "noxta_zip() failed: 12", false}),
    [](const ::testing::TestParamInfo<WAY_OUT>& i) { return std::string(i.param.label); });

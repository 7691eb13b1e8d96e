// Runtime start-up, each in a process of its own (tests/apps/runtime_probe)
// in a fresh slot: standalone mode and why, the segment found, the lock
// file taken and released; and the checkpoint countdown rule.
#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime_state_private.h"
#include "tests/probe_run.h"
#include "tests/test_segment.h"

namespace {

// The body must consist of whole lines, each with its newline, because the closing tag is put
// directly behind it.
std::string init_data_with(const std::string& body) { return "<app_init_data>\n" + body + "</app_init_data>\n"; }

std::string comm_obj_name_line(const std::string& name) {
    return "<comm_obj_name>" + name + "</comm_obj_name>\n";
}

// The "): " ends the log's prefix, so the message has to fill the rest of its line exactly.
bool has_line(const std::string& log, const std::string& message) {
    return log.find("): " + message + "\n") != std::string::npos;
}

// Used both ways: as the line that must appear when a segment cannot be attached, and as the one
// that must be absent when none was looked for or when it was found.
const char* const NO_SEGMENT = "Can't set up shared mem: -1. Will run in standalone mode.";

}  // namespace

TEST(RuntimeInit, WithoutInitDataRunsStandalone) {
    PROBE_RUN probe;
    ASSERT_TRUE(probe.run("runtime_probe", {"wrapper"}));
    EXPECT_EQ(probe.status, 0);
    std::string log = probe.read("stderr.txt");
    EXPECT_TRUE(has_line(log, "Can't open init data file - running in standalone mode")) << log;
    // Without init data there is no name to look up, so the attempt at a segment, and its message,
    // must not happen at all.
    EXPECT_FALSE(has_line(log, NO_SEGMENT)) << log;
    // Running standalone is not an error: initialization still returns 0.
    EXPECT_EQ(probe.values["init"], "0");
    EXPECT_EQ(probe.values["standalone"], "1");
    // With no period from the init data and no floor set, the default of 300 applies.
    EXPECT_EQ(probe.values["checkpoint_period"], "300");
    EXPECT_FALSE(probe.exists("noxta_lockfile")) << "the exit path releases and deletes the lock";
}

TEST(RuntimeInit, UnreadableInitDataRunsStandalone) {
    PROBE_RUN probe;
    // The file can be opened but lacks its closing tag. That makes the whole of it unusable, even
    // though the line with the name is complete.
    probe.write("init_data.xml", "<app_init_data>\n<comm_obj_name>x</comm_obj_name>\n");
    ASSERT_TRUE(probe.run("runtime_probe", {"wrapper"}));
    std::string log = probe.read("stderr.txt");
    EXPECT_TRUE(has_line(log, "Can't parse init data file - running in standalone mode")) << log;
    EXPECT_EQ(probe.values["standalone"], "1");
}

TEST(RuntimeInit, InitDataWithoutItsSegmentRunsStandalone) {
    // A segment named by the whole over-long name exists, but a name whose
    // "Global\\" form would be cut is never used.
    std::string long_name = unique_comm_obj_name();
    // The name is padded to 245 characters. "shm_" makes that 249, and the seven characters of the
    // "Global\" prefix make 256. The generated name must not be longer than 245, since the
    // subtraction is unsigned and would wrap to a huge count.
    long_name += std::string(245 - long_name.size(), 'n');
    SHMEM_SEGMENT long_segment;
    // The result is kept and checked after the loop. If the segment did not exist, the over-long
    // case would pass merely because there was nothing to find, and would say nothing about the
    // length.
    bool made_long = shmem_create_segment(("shm_" + long_name).c_str(), CLIENT_SHMEM_SIZE, false, long_segment);
    struct CASE {
        const char* what;
        std::string init_data;
    } cases[] = {
        {"no comm_obj_name", init_data_with("<slot>3</slot>\n")},
        {"an empty comm_obj_name", init_data_with(comm_obj_name_line(""))},
        {"a name without a segment", init_data_with(comm_obj_name_line(unique_comm_obj_name()))},
        {"a name too long for the segment's names", init_data_with(comm_obj_name_line(long_name))},
    };
    // The four cases differ in how they miss the segment, yet they must end alike: the same
    // message, standalone mode and a return of 0.
    for (const CASE& c : cases) {
        PROBE_RUN probe;
        probe.write("init_data.xml", c.init_data);
        ASSERT_TRUE(probe.run("runtime_probe", {"wrapper"})) << c.what;
        std::string log = probe.read("stderr.txt");
        EXPECT_TRUE(has_line(log, NO_SEGMENT)) << c.what << "\n" << log;
        EXPECT_EQ(probe.values["standalone"], "1") << c.what;
        EXPECT_EQ(probe.values["init"], "0") << c.what;
    }
    EXPECT_TRUE(made_long) << "the over-long case needs its segment";
    // The test made this segment itself, so it lets go of its own mapping and then removes the
    // name.
    shmem_detach_segment(long_segment);
    shmem_remove_segment(("shm_" + long_name).c_str());
}

TEST(RuntimeInit, SegmentOfTheSlotIsAttached) {
    // A new segment and slot for each mode keep the passes apart, so a lock file or log left by
    // one mode cannot decide the result of the next.
    for (const char* mode : {"wrapper", "default", "threaded"}) {
        TEST_SEGMENT segment;
        PROBE_RUN probe;
        probe.write("init_data.xml", init_data_with(comm_obj_name_line(segment.comm_obj_name) +
                                                    "<checkpoint_period>59.9</checkpoint_period>\n"));
        ASSERT_TRUE(probe.run("runtime_probe", {mode})) << mode;
        EXPECT_EQ(probe.status, 0) << mode;
        std::string log = probe.read("stderr.txt");
        EXPECT_FALSE(has_line(log, NO_SEGMENT)) << mode << "\n" << log;
        EXPECT_EQ(probe.values["init"], "0") << mode;
        EXPECT_EQ(probe.values["standalone"], "0") << mode;
        EXPECT_EQ(probe.values["comm_obj_name"], segment.comm_obj_name) << mode;
        // The period is kept as it was read, with its fraction. The cut to whole seconds, 59 here,
        // belongs to the countdown rule and is tested below.
        EXPECT_EQ(probe.values["checkpoint_period"], "59.9") << mode;
        EXPECT_FALSE(probe.exists("noxta_lockfile")) << mode;
    }
}

TEST(RuntimeInit, StandardErrorIsAppendedToTheSlotsFile) {
    PROBE_RUN probe;
    // The earlier text must still be at position 0 and the new message must come after it. No
    // stderr.old may appear either, so this small file is neither emptied nor moved aside.
    probe.write("stderr.txt", "an earlier run\n");
    ASSERT_TRUE(probe.run("runtime_probe", {"wrapper"}));
    std::string log = probe.read("stderr.txt");
    EXPECT_EQ(log.rfind("an earlier run\n", 0), 0u) << log;
    EXPECT_TRUE(has_line(log, "Can't open init data file - running in standalone mode")) << log;
    EXPECT_FALSE(probe.exists("stderr.old"));
}

namespace {

// The two inputs of the rule, the client's period in seconds and the application's floor, with the
// countdown they must give.
struct COUNTDOWN_CASE {
    double checkpoint_period;
    int min_checkpoint_period;
    int countdown;
};

}  // namespace

// The period is cut to whole seconds, raised to the floor if it is below it, and replaced by 300
// if the result is not above zero. So 59.9 gives 59, and 60 with a floor of 120 gives 120. The
// default has to come last: 0.4 is cut to 0 and a floor of 45 then gives 45, while without a floor
// it gives 300. A period of -5 ends at 300 too.
TEST(RuntimeInit, CheckpointCountdownRule) {
    const COUNTDOWN_CASE cases[] = {
        {0, 0, 300}, {59.9, 0, 59}, {60, 120, 120}, {0.4, 0, 300}, {0.4, 45, 45}, {600, 120, 600}, {-5, 0, 300},
    };
    for (const COUNTDOWN_CASE& c : cases) {
        // The rule reads just these two settings, so a runtime that was not started is enough.
        RUNTIME rt;
        rt.config.init_data.checkpoint_period = c.checkpoint_period;
        rt.shared.min_checkpoint_period = c.min_checkpoint_period;
        EXPECT_EQ(rt.checkpoint_period(), c.countdown) << c.checkpoint_period << " " << c.min_checkpoint_period;
    }
}

// The ends of the process through the runtime, each in a process of its own
// (tests/apps/runtime_probe) in a fresh slot: the finish with its last
// report and marker, the temporary exit, and the descendants killed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "common/process.h"
#include "tests/probe_run.h"
#include "tests/test_segment.h"

namespace {

// The text in extra goes inside the element as it stands, so it must be whole lines ending in a
// newline. The segment's name is what leads the probe to the segment this test holds.
std::string init_data_for(const TEST_SEGMENT& segment, const std::string& extra = "") {
    return "<app_init_data>\n<comm_obj_name>" + segment.comm_obj_name + "</comm_obj_name>\n" + extra +
           "</app_init_data>\n";
}

// A log line has a prefix that ends in "): ". Searching from there up to the newline makes the
// message the whole rest of a line, so a longer message that merely begins the same way does not
// match.
bool has_line(const std::string& log, const std::string& message) {
    return log.find("): " + message + "\n") != std::string::npos;
}

}  // namespace

TEST(Finish, ZeroStatusReportsTheEndOfTheRangeLeavesTheMarkerAndDropsTheLock) {
    TEST_SEGMENT segment;
    PROBE_RUN probe;
    // With an end of 0.9, a finished task must be reported as 0.9 and not as 1.
    probe.write("init_data.xml", init_data_for(segment, "<fraction_done_end>0.9</fraction_done_end>\n"));
    double started = monotonic_seconds();
    ASSERT_TRUE(probe.run("runtime_probe", {"wrapper", "finish", "0"}));
    // Nothing takes the last report while the probe runs, so the finish has to wait out its full
    // hand-over. The bound sits a little under two seconds to leave room for the clocks' grain.
    EXPECT_GE(monotonic_seconds() - started, 1.9) << "the two-second hand-over";
    EXPECT_EQ(probe.status, 0);
    EXPECT_TRUE(has_line(probe.read("stderr.txt"), "called noxta_finish")) << probe.read("stderr.txt");
    EXPECT_TRUE(probe.exists("noxta_finish_called"));
    EXPECT_EQ(probe.read("noxta_finish_called"), "");
    EXPECT_FALSE(probe.exists("noxta_lockfile"));
    char report[MESSAGE_BUFFER_SIZE];
    // The test owns the segment, so the report is still in the channel after the probe has ended.
    ASSERT_TRUE(segment.shm()->status.take(report)) << "the timer's last report";
    std::string text = report;
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("<current_cpu_time>", 0), 0u) << text;
    // The newline at the front of the pattern requires the fraction to stand on a line of its own
    // after the CPU times.
    EXPECT_NE(text.find("\n<fraction_done>9.000000e-01</fraction_done>\n"), std::string::npos) << text;
}

// A client that takes the last report ends the hand-over: the process ends
// soon after it, not two seconds after the finish began. Either kind of
// client: one that rings and one that does not.
TEST(Finish, AClientThatTakesTheLastReportEndsTheHandOver) {
    for (bool ringing : {false, true}) {
        // A new segment for each pass keeps a report of the first pass from being taken for one of
        // the second.
        std::unique_ptr<TEST_SEGMENT> segment(ringing ? new TEST_SEGMENT(RINGING) : new TEST_SEGMENT());
        PROBE_RUN probe;
        probe.write("init_data.xml", init_data_for(*segment));
        std::atomic<bool> stop{false};
        std::atomic<double> last_taken_at{0};
        // The client needs its own thread because probe.run returns only when the process has
        // ended. No range is given in the init data, so a fraction of 1 marks the last report; any
        // other report is taken and dropped, which keeps the channel free.
        std::thread client([&] {
            char report[MESSAGE_BUFFER_SIZE];
            while (!stop) {
                if (segment->shm()->status.take(report) &&
                    std::string(report).find("<fraction_done>1.000000e+00</fraction_done>") != std::string::npos) {
                    last_taken_at = monotonic_seconds();
                }
                noxta_sleep_for(0.001);
            }
        });
        bool ran = probe.run("runtime_probe", {"wrapper", "finish", "0"});
        double ended_at = monotonic_seconds();
        // The thread is stopped and joined before the first ASSERT. A failed ASSERT returns from
        // the test at once, and destroying a std::thread that is still joinable ends the whole
        // test program. That is why the result of the run is kept in a variable and checked later.
        stop = true;
        client.join();
        ASSERT_TRUE(ran) << ringing;
        EXPECT_EQ(probe.status, 0) << ringing;
        EXPECT_TRUE(probe.exists("noxta_finish_called")) << ringing;
        // Zero means that the client did not see the last report; the difference of times below
        // has a meaning only past this check.
        ASSERT_GT(last_taken_at.load(), 0) << ringing << ": the last report was taken";
        // Two seconds after the finish began would be about 1.9 s after the
        // report was taken.
        EXPECT_LT(ended_at - last_taken_at, 1.0) << ringing;
    }
}

// Without a client there is no last report to wait for; the rest of the
// finish is as with one.
TEST(Finish, StandaloneFinishLeavesTheMarkerAndDropsTheLock) {
    PROBE_RUN probe;
    ASSERT_TRUE(probe.run("runtime_probe", {"wrapper", "finish", "0"}));
    EXPECT_EQ(probe.status, 0);
    std::string log = probe.read("stderr.txt");
    EXPECT_TRUE(has_line(log, "Can't open init data file - running in standalone mode")) << log;
    EXPECT_TRUE(has_line(log, "called noxta_finish")) << log;
    EXPECT_TRUE(probe.exists("noxta_finish_called"));
    EXPECT_FALSE(probe.exists("noxta_lockfile"));
}

// A status other than zero reaches the parent unchanged and costs only the marker: the lock is
// still dropped and a last report is still sent.
TEST(Finish, FailureStatusLeavesNoMarker) {
    TEST_SEGMENT segment;
    PROBE_RUN probe;
    probe.write("init_data.xml", init_data_for(segment));
    ASSERT_TRUE(probe.run("runtime_probe", {"wrapper", "finish", "195"}));
    EXPECT_EQ(probe.status, 195);
    EXPECT_FALSE(probe.exists("noxta_finish_called"));
    EXPECT_FALSE(probe.exists("noxta_lockfile"));
    char report[MESSAGE_BUFFER_SIZE];
    EXPECT_TRUE(segment.shm()->status.take(report));
}

TEST(Finish, WithoutIsMainProgramNoMarkerAndTheLockFileIsNotTouched) {
    PROBE_RUN probe;
    // The lock file is there before the probe starts, so taking, rewriting or deleting it would
    // each show in the text read back at the end. The marker is missing here although the status
    // is zero.
    probe.write("noxta_lockfile", "someone else's\n");
    ASSERT_TRUE(probe.run("runtime_probe", {"wrapper", "no_main", "finish", "0"}));
    EXPECT_EQ(probe.status, 0);
    EXPECT_FALSE(probe.exists("noxta_finish_called"));
    EXPECT_EQ(probe.read("noxta_lockfile"), "someone else's\n");
}

// The first line of the file is the delay and the second the reason. Without a reason the second
// line is left out altogether, not written empty. The exit status is 0 as for a finish, so it is
// the missing finish marker that tells the two apart.
TEST(Finish, TemporaryExitWritesTheDelayAndTheReason) {
    struct CASE {
        std::vector<std::string> words;
        const char* file;
    } cases[] = {
        {{"temporary", "600", "Waiting to acquire lock"}, "600\nWaiting to acquire lock\n"},
        {{"temporary", "30"}, "30\n"},
    };
    for (const CASE& c : cases) {
        PROBE_RUN probe;
        std::vector<std::string> args = {"wrapper"};
        // The mode has to come first; the words of the case follow it as the probe's commands.
        args.insert(args.end(), c.words.begin(), c.words.end());
        ASSERT_TRUE(probe.run("runtime_probe", args));
        EXPECT_EQ(probe.status, 0);
        EXPECT_EQ(probe.read("noxta_temporary_exit"), c.file);
        EXPECT_FALSE(probe.exists("noxta_finish_called"));
        EXPECT_FALSE(probe.exists("noxta_lockfile"));
    }
}

TEST(Finish, KillDescendantsAtExitEndsTheChildren) {
    // The second pass is the control: the same child outlives the probe when the option is not
    // given, so its end in the first pass comes from the kill and not from the probe's exit as
    // such.
    for (bool kill_them : {true, false}) {
        PROBE_RUN probe;
        std::vector<std::string> args = {"wrapper", "spawn", test_support::bin_path("test_child")};
        if (kill_them) args.push_back("kill_descendants");
        ASSERT_TRUE(probe.run("runtime_probe", args));
        EXPECT_EQ(probe.status, 0);
        // If the probe printed no pid, std::stoul throws on the empty text and the test fails
        // here.
        uint32_t child = (uint32_t)std::stoul(probe.values["child_pid"]);
        ASSERT_NE(child, 0u);
        if (kill_them) {
            EXPECT_TRUE(test_support::wait_until_ended(child)) << "killed at exit";
        } else {
            // The pause gives a kill that comes late the time to show; a look right after the
            // probe's end could find the child still running in either case.
            noxta_sleep_for(0.5);
            EXPECT_TRUE(process_is_running(child)) << "left running";
        }
        // The child of the second pass is still running and would otherwise outlive the test.
        terminate_pids({child});
    }
}

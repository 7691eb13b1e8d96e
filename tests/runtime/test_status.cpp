// Status messages in both forms, byte for byte, and the checkpoint
// bookkeeping.
#include <gtest/gtest.h>

#include <string>

#include "common/error_codes.h"
#include "link/exit_status.h"
#include "runtime/control.h"
#include "runtime/status.h"
#include "runtime/timer_steps_private.h"
#include "tests/runtime/runtime_test_support.h"

using StatusTest = RuntimeTest;

// CPU times and the fraction are written with an exponent and six decimals, so 12.5 becomes
// 1.250000e+01. The whole message is compared, which also rules out an extra line.
TEST_F(StatusTest, ReportFormHasExactlyThreeLines) {
    EXPECT_EQ(rt.report_status(12.5, 10, 0.25), 0);
    EXPECT_EQ(take(shm.status),
              "<current_cpu_time>1.250000e+01</current_cpu_time>\n"
              "<checkpoint_cpu_time>1.000000e+01</checkpoint_cpu_time>\n"
              "<fraction_done>2.500000e-01</fraction_done>\n");
}

// The channel holds a single message. While the first report is in it the second one fails, and it
// is dropped, not queued: what is taken afterwards still has the fraction 0.1. Once the channel is
// empty the next report goes through.
TEST_F(StatusTest, AReportNotTakenMakesTheNextFail) {
    EXPECT_EQ(rt.report_status(1, 1, 0.1), 0);
    EXPECT_EQ(rt.report_status(2, 2, 0.2), ERR_WRITE_FAILED);
    EXPECT_NE(take(shm.status).find("<fraction_done>1.000000e-01</fraction_done>"), std::string::npos);
    EXPECT_EQ(rt.report_status(3, 3, 0.3), 0);
}

TEST_F(StatusTest, FullReportAddsItsOptionalLines) {
    // A zero leaves its line out: the 0 here is the count of bytes sent, and no line for it may
    // appear. The byte counts are written as plain decimals, unlike the values with an exponent
    // above them.
    EXPECT_EQ(rt.report_status_full(1, 0.5, 0.75, 4312, 0, 2048), 0);
    EXPECT_EQ(take(shm.status),
              "<current_cpu_time>1.000000e+00</current_cpu_time>\n"
              "<checkpoint_cpu_time>5.000000e-01</checkpoint_cpu_time>\n"
              "<fraction_done>7.500000e-01</fraction_done>\n"
              "<other_pid>4312</other_pid>\n"
              "<bytes_received>2048.000000</bytes_received>\n");
}

TEST_F(StatusTest, StandaloneReportsSucceedAndSendNothing) {
    rt.config.standalone = true;
    // With no segment attached, a report has to succeed without touching the pointer. The test's
    // own shm object is still there, so anything sent after all would be seen in it.
    rt.config.shmem = nullptr;
    rt.config.options.timer_sends_status = 1;
    EXPECT_EQ(rt.report_status(1, 1, 1), 0);
    // Ten ticks reach the timer's once-a-second report, so the timer's path is tried as well as
    // the application's.
    tick(10);
    EXPECT_TRUE(take(shm.status).empty());
    EXPECT_EQ(rt.reported_cpu_time(), 1) << "the timer's report is made all the same";
}

namespace {

// The inputs of one timer report. A fraction_done of -1 stands for unknown; start and end are the
// part of the whole that this task covers.
struct TIMER_FORM_CASE {
    const char* what;
    double fraction_done, start, end;
    bool want_network;
    double bytes_sent, bytes_received;
    std::string tail;  // what follows the two CPU lines
};

}  // namespace

// The fraction is mapped as start + fraction * (end - start): 0.2 + 0.5 * (0.6 - 0.2) gives 0.4.
// An unknown fraction leaves its line out, but a fraction of 0 is a known value and is sent. Byte
// counts of zero and a network that is not wanted have no line.
TEST_F(StatusTest, TimerFormLines) {
    const TIMER_FORM_CASE cases[] = {
        {"fraction scaled into the range", 0.5, 0.2, 0.6, false, 0, 0, "<fraction_done>4.000000e-01</fraction_done>\n"},
        {"the default range", 0.5, 0, 1, false, 0, 0, "<fraction_done>5.000000e-01</fraction_done>\n"},
        {"unknown fraction", -1, 0, 1, false, 0, 0, ""},
        {"only bytes received", -1, 0, 1, false, 0, 2048, "<bytes_received>2048.000000</bytes_received>\n"},
        {"everything", 0, 0, 1, true, 1.5, 3,
         "<want_network>1</want_network>\n<fraction_done>0.000000e+00</fraction_done>\n"
         "<bytes_sent>1.500000</bytes_sent>\n<bytes_received>3.000000</bytes_received>\n"},
    };
    for (const TIMER_FORM_CASE& c : cases) {
        // Each case has a runtime of its own, because a network request or byte counts from one
        // case would add lines to the next.
        TEST_RUNTIME t;
        t.rt.shared.fraction_done = c.fraction_done;
        t.rt.config.init_data.fraction_done_start = c.start;
        t.rt.config.init_data.fraction_done_end = c.end;
        if (c.want_network) t.rt.request_network();
        t.rt.set_bytes(c.bytes_sent, c.bytes_received);
        // The 7 and the 6 are the current and the checkpoint CPU time; they are handed in, so the
        // CPU clock plays no part here.
        send_timer_status(t.rt, t.shm, 7, 6);
        EXPECT_EQ(t.take(t.shm.status),
                  "<current_cpu_time>7.000000e+00</current_cpu_time>\n<checkpoint_cpu_time>6.000000e+00</checkpoint_cpu_time>\n" +
                      c.tail)
            << c.what;
    }
}

// The CPU time is the time carried over from earlier runs plus that of this process: 100 + 4 =
// 104. It becomes both the reported and the checkpoint time, and the countdown starts again from
// the period of 60.
TEST_F(StatusTest, CheckpointDoneRecordsTheCpuTimeAndStartsANewCountdown) {
    rt.config.initial_cpu_time = 100;
    rt.config.init_data.checkpoint_period = 60;
    rt.shared.checkpoint_countdown = 0;
    rt.shared.time_to_checkpoint = true;
    FAKE_CPU::seconds = 4;
    // When it answers 1, checkpoint_due also enters a critical section, and checkpoint_done leaves
    // it again. The two must be paired; that is why the depth is back at 0 at the end.
    ASSERT_EQ(rt.checkpoint_due(), 1);
    EXPECT_EQ(rt.checkpoint_done(), 0);
    EXPECT_EQ(rt.reported_cpu_time(), 104);
    EXPECT_EQ(rt.shared.checkpoint_cpu_time, 104);
    EXPECT_EQ(rt.shared.checkpoint_countdown, 60);
    EXPECT_FALSE(rt.shared.time_to_checkpoint);
    EXPECT_EQ(rt.shared.critical_section_depth, 0);
}

TEST_F(StatusTest, UnreadableCpuTimeFallsBackOnTheTicks) {
    FAKE_CPU::fails = true;
    // A tick is a tenth of a second, so 123 running ticks stand for 12.3 seconds of CPU time.
    rt.shared.running_ticks = 123;
    // This takes the place of a checkpoint_due that answered 1, since checkpoint_done leaves a
    // critical section.
    rt.enter_critical_section();
    rt.checkpoint_done();
    EXPECT_NEAR(rt.shared.checkpoint_cpu_time, 12.3, 1e-9);
}

TEST_F(StatusTest, CriticalSectionsNestAndNeverGoNegative) {
    rt.enter_critical_section();
    rt.enter_critical_section();
    rt.leave_critical_section();
    EXPECT_EQ(rt.shared.critical_section_depth, 1);
    rt.leave_critical_section();
    // One leave too many must change nothing. A depth of -1 would make the next enter reach only
    // 0, and the section would then not hold anything back.
    rt.leave_critical_section();
    EXPECT_EQ(rt.shared.critical_section_depth, 0);
}

// A higher floor acts at once on the countdown that is running, 120 to 600, as well as on the
// period, 60 to 600. A lower one counts for the next countdown only: the period falls back to the
// larger of 60 and 30, while the running 600 is not cut short.
TEST_F(StatusTest, CheckpointFloorRaisesTheCountdownAndThePeriod) {
    rt.config.init_data.checkpoint_period = 60;
    rt.shared.checkpoint_countdown = 120;
    rt.set_checkpoint_floor(600);
    EXPECT_EQ(rt.shared.checkpoint_countdown, 600);
    EXPECT_EQ(rt.checkpoint_period(), 600);
    rt.set_checkpoint_floor(30);
    EXPECT_EQ(rt.shared.checkpoint_countdown, 600) << "a lower floor leaves the countdown";
    EXPECT_EQ(rt.checkpoint_period(), 60);
}

TEST_F(StatusTest, FractionAndNetworkSetters) {
    // Until the application sets a fraction it reads as -1, the value for unknown, which the
    // timer's report leaves out.
    EXPECT_EQ(rt.fraction(), -1.0);
    rt.set_fraction(0.3);
    EXPECT_EQ(rt.fraction(), 0.3);
    EXPECT_FALSE(rt.network_pending()) << "never asked, never told to wait";
    rt.request_network();
    EXPECT_TRUE(rt.network_pending());
    rt.release_network();
    EXPECT_FALSE(rt.shared.want_network);
}

// With the end handed to the application, leaving the last critical
// section records a pending quit (0) or abort (194) and wakes the
// application, and the process goes on; the first end recorded stands.
TEST_F(StatusTest, AHandedOverEndIsRecordedAndTheProcessGoesOn) {
    // The pointer to member lets the same steps run once with the quit flag and once with the
    // abort flag.
    const struct CASE {
        int32_t RUNTIME_STATUS::*flag;
        int status;
    } cases[] = {{&RUNTIME_STATUS::quit_received, 0}, {&RUNTIME_STATUS::abort_received, EXIT_STATUS_ABORTED}};
    for (const CASE& c : cases) {
        TEST_RUNTIME t;
        t.rt.hand_end_to_application(true);
        // Starts at -1 so that a recorded quit, whose status is 0, can be told from a status that
        // was not written.
        int status = -1;
        t.rt.enter_critical_section();
        set_status_flag(t.rt.shared.status.*c.flag, 1);
        EXPECT_FALSE(t.rt.end_requested(status)) << "not before the section ends";
        // checkpoint_done leaves the section entered above, and it is this leaving that records
        // the end.
        t.rt.checkpoint_done();
        EXPECT_TRUE(t.rt.end_requested(status));
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(t.request_event_raised());
        // In the abort case this quit would turn the status from 194 into 0 if a later end could
        // replace the recorded one.
        set_status_flag(t.rt.shared.status.quit_received, 1);
        t.rt.leave_critical_section();
        EXPECT_TRUE(t.rt.end_requested(status));
        EXPECT_EQ(status, c.status) << "the first end recorded stands";
    }
}

// Leaving the last critical section carries out a quit or abort that came
// meanwhile, whatever act_on_control says.
using StatusDeathTest = RuntimeTest;

TEST_F(StatusDeathTest, PendingQuitEndsTheProcessWhenTheSectionEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No section was entered, so the depth is already 0 when it is left. The pending quit must be
    // carried out even then.
    set_status_flag(rt.shared.status.quit_received, 1);
    EXPECT_EXIT(rt.leave_critical_section(), testing::ExitedWithCode(0), "");
}

TEST_F(StatusDeathTest, PendingAbortEndsTheProcessWith194AfterTheCheckpoint) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // checkpoint_done leaves this section, and that ends the process. The call is made in the
    // child process of EXPECT_EXIT, so the test itself goes on.
    rt.enter_critical_section();
    set_status_flag(rt.shared.status.abort_received, 1);
    EXPECT_EXIT(rt.checkpoint_done(), testing::ExitedWithCode(EXIT_STATUS_ABORTED), "");
}

// Status messages in both forms, byte for byte, and the checkpoint
// bookkeeping.
#include <gtest/gtest.h>

#include <string>

#include "common/error_codes.h"
#include "runtime/control.h"
#include "runtime/status.h"
#include "runtime/timer_steps.h"
#include "tests/runtime/runtime_test_support.h"

using StatusTest = RuntimeTest;

TEST_F(StatusTest, ReportFormHasExactlyThreeLines) {
    EXPECT_EQ(noxta_report_status(12.5, 10, 0.25), 0);
    EXPECT_EQ(take(shm.status),
              "<current_cpu_time>1.250000e+01</current_cpu_time>\n"
              "<checkpoint_cpu_time>1.000000e+01</checkpoint_cpu_time>\n"
              "<fraction_done>2.500000e-01</fraction_done>\n");
}

TEST_F(StatusTest, AReportNotTakenMakesTheNextFail) {
    EXPECT_EQ(noxta_report_status(1, 1, 0.1), 0);
    EXPECT_EQ(noxta_report_status(2, 2, 0.2), ERR_WRITE_FAILED);
    EXPECT_NE(take(shm.status).find("<fraction_done>1.000000e-01</fraction_done>"), std::string::npos);
    EXPECT_EQ(noxta_report_status(3, 3, 0.3), 0);
}

TEST_F(StatusTest, FullReportAddsItsOptionalLines) {
    EXPECT_EQ(noxta_report_status_full(1, 0.5, 0.75, 4312, 0, 2048), 0);
    EXPECT_EQ(take(shm.status),
              "<current_cpu_time>1.000000e+00</current_cpu_time>\n"
              "<checkpoint_cpu_time>5.000000e-01</checkpoint_cpu_time>\n"
              "<fraction_done>7.500000e-01</fraction_done>\n"
              "<other_pid>4312</other_pid>\n"
              "<bytes_received>2048.000000</bytes_received>\n");
}

TEST_F(StatusTest, StandaloneReportsSucceedAndSendNothing) {
    runtime_state.standalone = true;
    runtime_state.shmem = nullptr;
    EXPECT_EQ(noxta_report_status(1, 1, 1), 0);
    send_timer_status(1, 1);
    EXPECT_TRUE(take(shm.status).empty());
}

namespace {

struct TIMER_FORM_CASE {
    const char* what;
    double fraction_done, start, end;
    bool want_network;
    double bytes_sent, bytes_received;
    std::string tail;  // what follows the two CPU lines
};

}  // namespace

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
        SetUp();
        runtime_state.fraction_done = c.fraction_done;
        runtime_state.init_data.fraction_done_start = c.start;
        runtime_state.init_data.fraction_done_end = c.end;
        if (c.want_network) noxta_request_network();
        noxta_set_bytes(c.bytes_sent, c.bytes_received);
        send_timer_status(7, 6);
        EXPECT_EQ(take(shm.status),
                  "<current_cpu_time>7.000000e+00</current_cpu_time>\n<checkpoint_cpu_time>6.000000e+00</checkpoint_cpu_time>\n" +
                      c.tail)
            << c.what;
    }
}

TEST_F(StatusTest, CheckpointDoneRecordsTheCpuTimeAndStartsANewCountdown) {
    runtime_state.initial_cpu_time = 100;
    runtime_state.init_data.checkpoint_period = 60;
    runtime_state.checkpoint_countdown = 0;
    runtime_state.time_to_checkpoint = true;
    FAKE_CPU::seconds = 4;
    ASSERT_EQ(noxta_checkpoint_due(), 1);
    EXPECT_EQ(noxta_checkpoint_done(), 0);
    double reported = 0;
    noxta_reported_cpu_time(reported);
    EXPECT_EQ(reported, 104);
    EXPECT_EQ(runtime_state.checkpoint_cpu_time, 104);
    EXPECT_EQ(runtime_state.checkpoint_countdown, 60);
    EXPECT_FALSE(runtime_state.time_to_checkpoint);
    EXPECT_EQ(runtime_state.critical_section_depth, 0);
}

TEST_F(StatusTest, UnreadableCpuTimeFallsBackOnTheTicks) {
    FAKE_CPU::fails = true;
    runtime_state.running_ticks = 123;
    noxta_enter_critical_section();
    noxta_checkpoint_done();
    EXPECT_NEAR(runtime_state.checkpoint_cpu_time, 12.3, 1e-9);
}

TEST_F(StatusTest, CriticalSectionsNestAndNeverGoNegative) {
    noxta_enter_critical_section();
    noxta_enter_critical_section();
    noxta_leave_critical_section();
    EXPECT_EQ(runtime_state.critical_section_depth, 1);
    noxta_leave_critical_section();
    noxta_leave_critical_section();
    EXPECT_EQ(runtime_state.critical_section_depth, 0);
}

TEST_F(StatusTest, CheckpointFloorRaisesTheCountdownAndThePeriod) {
    runtime_state.init_data.checkpoint_period = 60;
    runtime_state.checkpoint_countdown = 120;
    EXPECT_EQ(noxta_set_checkpoint_floor(600), 0);
    EXPECT_EQ(runtime_state.checkpoint_countdown, 600);
    EXPECT_EQ(noxta_checkpoint_period(), 600);
    noxta_set_checkpoint_floor(30);
    EXPECT_EQ(runtime_state.checkpoint_countdown, 600) << "a lower floor leaves the countdown";
    EXPECT_EQ(noxta_checkpoint_period(), 60);
}

TEST_F(StatusTest, FractionAndNetworkSetters) {
    EXPECT_EQ(noxta_get_fraction(), -1.0);
    EXPECT_EQ(noxta_set_fraction(0.3), 0);
    EXPECT_EQ(noxta_get_fraction(), 0.3);
    EXPECT_EQ(noxta_network_pending(), 0) << "never asked, never told to wait";
    noxta_request_network();
    EXPECT_EQ(noxta_network_pending(), 1);
    noxta_release_network();
    EXPECT_FALSE(runtime_state.want_network);
}

// With the end handed to the application, leaving the last critical
// section records a pending quit (0) or abort (194) and wakes the
// application, and the process goes on; the first end recorded stands.
TEST_F(StatusTest, AHandedOverEndIsRecordedAndTheProcessGoesOn) {
    const struct CASE {
        int32_t RUNTIME_STATUS::*flag;
        int status;
    } cases[] = {{&RUNTIME_STATUS::quit_received, 0}, {&RUNTIME_STATUS::abort_received, 194}};
    for (const CASE& c : cases) {
        runtime_state.reset();
        noxta_hand_end_to_application(true);
        int status = -1;
        noxta_enter_critical_section();
        set_status_flag(runtime_state.status.*c.flag, 1);
        EXPECT_FALSE(noxta_end_requested(status)) << "not before the section ends";
        noxta_checkpoint_done();
        EXPECT_TRUE(noxta_end_requested(status));
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(request_event_raised());
        set_status_flag(runtime_state.status.quit_received, 1);
        noxta_leave_critical_section();
        EXPECT_TRUE(noxta_end_requested(status));
        EXPECT_EQ(status, c.status) << "the first end recorded stands";
    }
}

// Leaving the last critical section carries out a quit or abort that came
// meanwhile, whatever act_on_control says.
using StatusDeathTest = RuntimeTest;

TEST_F(StatusDeathTest, PendingQuitEndsTheProcessWhenTheSectionEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    set_status_flag(runtime_state.status.quit_received, 1);
    EXPECT_EXIT(noxta_leave_critical_section(), testing::ExitedWithCode(0), "");
}

TEST_F(StatusDeathTest, PendingAbortEndsTheProcessWith194AfterTheCheckpoint) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    noxta_enter_critical_section();
    set_status_flag(runtime_state.status.abort_received, 1);
    EXPECT_EXIT(noxta_checkpoint_done(), testing::ExitedWithCode(194), "");
}

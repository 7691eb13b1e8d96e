// The timer's tick, called tick by tick: heartbeats and the client-loss
// check, control messages with and without act_on_control, the countdown,
// the timer's own reports, the finish hand-over, the callback and the
// graphics offers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/child_process.h"
#include "diagnostics/diagnostics.h"
#include "runtime/control.h"
#include "runtime/status.h"
#include "runtime/timer_steps.h"
#include "tests/runtime/runtime_test_support.h"
#include "tests/test_support.h"

using TimerTest = RuntimeTest;

namespace {

RUNTIME_STATUS read_status() {
    RUNTIME_STATUS s;
    noxta_read_status(s);
    return s;
}

}  // namespace

TEST_F(TimerTest, WithoutHeartbeatOrClientPidTheClientIsLostAtTick310) {
    tick(309);
    EXPECT_EQ(read_status().client_lost, 0);
    tick(1);
    EXPECT_EQ(read_status().client_lost, 1);
    EXPECT_EQ(read_status().quit_received, 0) << "the wrapper's options only record the loss";
}

TEST_F(TimerTest, HeartbeatsPushTheDeadline) {
    tick(200);
    ASSERT_TRUE(shm.heartbeat.put("<heartbeat/>"));
    tick(1);  // taken at tick 201: deadline 501
    EXPECT_TRUE(take(shm.heartbeat).empty());
    tick(299);
    EXPECT_EQ(read_status().client_lost, 0);
    tick(10);
    EXPECT_EQ(read_status().client_lost, 1) << "lost at the first check after tick 501";
}

TEST_F(TimerTest, ACriticalSectionHoldsTheLossCheck) {
    noxta_enter_critical_section();
    tick(310);
    EXPECT_EQ(read_status().client_lost, 0);
    noxta_leave_critical_section();
    tick(10);
    EXPECT_EQ(read_status().client_lost, 1);
}

TEST_F(TimerTest, WithoutWatchHeartbeatNothingIsChecked) {
    runtime_state.options.watch_heartbeat = 0;
    ASSERT_TRUE(shm.heartbeat.put("<heartbeat/>"));
    tick(400);
    EXPECT_EQ(read_status().client_lost, 0);
    EXPECT_FALSE(take(shm.heartbeat).empty()) << "the heartbeat channel is not read";
}

namespace {

struct HEARTBEAT_CASE {
    const char* what;
    const char* message;
    bool moves_deadline;
    double wss;
    double max_wss;
    int suspend_network;
};

}  // namespace

TEST_F(TimerTest, HeartbeatFields) {
    const HEARTBEAT_CASE cases[] = {
        {"heartbeat and wss", "<heartbeat/>\n<wss>1.5e8</wss>\n", true, 1.5e8, 7, 0},
        {"only suspend_network, self-closing", "<suspend_network/>\n", false, 5, 7, 1},
        {"suspend_network as a number", "<heartbeat/><suspend_network>2</suspend_network>", true, 5, 7, 1},
        {"suspend_network 0", "<suspend_network>0</suspend_network>", false, 5, 7, 0},
        {"a wss that is not a number", "<heartbeat/><wss>lots</wss><max_wss>2e9</max_wss>", true, 5, 2e9, 0},
    };
    for (const HEARTBEAT_CASE& c : cases) {
        SetUp();
        set_status_value(runtime_state.status.wss, 5);
        set_status_value(runtime_state.status.max_wss, 7);
        set_status_flag(runtime_state.status.suspend_network, 1);
        tick(20);
        ASSERT_TRUE(shm.heartbeat.put(c.message));
        tick(1);
        EXPECT_EQ(runtime_state.heartbeat_deadline, c.moves_deadline ? 21 + 300 : 300) << c.what;
        RUNTIME_STATUS s = read_status();
        EXPECT_EQ(s.wss, c.wss) << c.what;
        EXPECT_EQ(s.max_wss, c.max_wss) << c.what;
        EXPECT_EQ(s.suspend_network, c.suspend_network) << c.what;
    }
}

TEST_F(TimerTest, ClientPidIsLookedAtEveryTenSeconds) {
    CHILD_PROCESS client;
    ASSERT_TRUE(client.start({test_support::bin_path("test_child"), "sleep", "60"}));
    runtime_state.init_data.client_pid = (int)client.pid;
    tick(400);
    EXPECT_EQ(read_status().client_lost, 0) << "with a client pid, no heartbeat is needed";
    terminate_pids({client.pid});
    int status;
    ASSERT_TRUE(client.wait(30, status));
    client.release();
    tick(99);
    EXPECT_EQ(read_status().client_lost, 0) << "only every 100 ticks";
    tick(1);
    EXPECT_EQ(read_status().client_lost, 1);
    REQUEST_ORIGINS o;
    noxta_read_request_origins(o);
    EXPECT_EQ(o.client_process_gone, 1);
}

TEST_F(TimerTest, WrapperOptionsRecordControlRequestsOnly) {
    ASSERT_TRUE(shm.control.put("<quit/>"));
    tick();
    RUNTIME_STATUS s = read_status();
    EXPECT_EQ(s.quit_received, 1);
    EXPECT_EQ(s.abort_received, 0);
    EXPECT_EQ(s.suspended_by_client, 0);
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    EXPECT_EQ(read_status().suspended_by_client, 1);
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick();
    EXPECT_EQ(read_status().suspended_by_client, 0);
    ASSERT_TRUE(shm.control.put("<abort/><reread_app_info/>"));
    tick();
    s = read_status();
    EXPECT_EQ(s.abort_received, 1);
    EXPECT_EQ(s.reread_received, 1);
    EXPECT_EQ(s.quit_received, 1) << "a quit stays received";
}

// Each request that changes what the application reads wakes its wait once;
// a message that changes none of it does not.
TEST_F(TimerTest, RecordedRequestsRaiseTheRequestEvent) {
    const struct STEP {
        const char* message;
        bool wakes;
    } steps[] = {
        {"<suspend/>", true},          {"<suspend/>", false},  // already suspended
        {"<resume/>", true},           {"<network_available/>", false},
        {"<suspend/><resume/>", false},  // leaves the flag as it was
        {"<reread_app_info/>", true},  {"<quit/>", true},
        {"<quit/>", false},            {"<abort/>", true},
    };
    for (const STEP& step : steps) {
        ASSERT_TRUE(shm.control.put(step.message));
        tick();
        EXPECT_EQ(request_event_raised(), step.wakes) << step.message;
    }
    tick(10);
    EXPECT_FALSE(request_event_raised()) << "ticks without a message";
}

TEST_F(TimerTest, ALostClientRaisesTheRequestEvent) {
    tick(309);
    EXPECT_FALSE(request_event_raised());
    tick(1);
    EXPECT_EQ(read_status().client_lost, 1);
    EXPECT_TRUE(request_event_raised());
    REQUEST_ORIGINS o;
    noxta_read_request_origins(o);
    EXPECT_EQ(o.client_process_gone, 0) << "lost by its heartbeat";
}

// The client's own messages name no signal.
TEST_F(TimerTest, TheClientsRequestsNameNoSignal) {
    set_status_flag(runtime_state.origins.suspend_signal, 20);
    set_status_flag(runtime_state.origins.quit_signal, 15);
    ASSERT_TRUE(shm.control.put("<suspend/><quit/>"));
    tick();
    REQUEST_ORIGINS o;
    noxta_read_request_origins(o);
    EXPECT_EQ(o.suspend_signal, 0);
    EXPECT_EQ(o.quit_signal, 0);
}

TEST_F(TimerTest, ControlChannelIsNotReadWithoutItsOption) {
    runtime_state.options.handle_control_messages = 0;
    ASSERT_TRUE(shm.control.put("<quit/>"));
    tick();
    EXPECT_EQ(read_status().quit_received, 0);
}

TEST_F(TimerTest, NetworkAvailableNoticeEndsTheWait) {
    noxta_request_network();
    EXPECT_EQ(noxta_network_pending(), 1);
    ASSERT_TRUE(shm.control.put("<network_available/>"));
    tick();
    EXPECT_EQ(noxta_network_pending(), 0);
}

TEST_F(TimerTest, SuspendedTicksAreNotElapsed) {
    tick(10);
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick(10);
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick(10);
    // A tick counts when it begins unsuspended: the one that takes the
    // suspend counts, the one that takes the resume does not.
    EXPECT_EQ(runtime_state.elapsed_ticks, 10 + 1 + 9);
    EXPECT_NEAR(noxta_elapsed_seconds(), 2.0, 1e-9);
}

TEST_F(TimerTest, CountdownRaisesTimeToCheckpoint) {
    runtime_state.checkpoint_countdown = 3;
    tick(29);
    EXPECT_EQ(noxta_checkpoint_due(), 0);
    tick(1);
    EXPECT_EQ(noxta_checkpoint_due(), 1);
    EXPECT_EQ(runtime_state.critical_section_depth, 1);
    tick(50);
    EXPECT_EQ(runtime_state.checkpoint_countdown, 0) << "the countdown stops once it has run out";
    noxta_checkpoint_done();
    EXPECT_EQ(noxta_checkpoint_due(), 0);
    EXPECT_EQ(runtime_state.checkpoint_countdown, 300);
    EXPECT_EQ(runtime_state.critical_section_depth, 0);
}

TEST_F(TimerTest, TimerReportsOnceASecondWhileNotSuspended) {
    runtime_state.options.timer_sends_status = 1;
    runtime_state.initial_cpu_time = 100;
    runtime_state.checkpoint_cpu_time = 90;
    FAKE_CPU::seconds = 2.5;
    tick(9);
    EXPECT_TRUE(take(shm.status).empty());
    tick(1);
    EXPECT_EQ(take(shm.status),
              "<current_cpu_time>1.025000e+02</current_cpu_time>\n<checkpoint_cpu_time>9.000000e+01</checkpoint_cpu_time>\n");
    double reported = 0;
    noxta_reported_cpu_time(reported);
    EXPECT_EQ(reported, 102.5);
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick(10);
    EXPECT_TRUE(take(shm.status).empty()) << "no report while suspended";
}

TEST_F(TimerTest, WithoutItsOptionTheTimerSendsNoStatus) {
    tick(50);
    EXPECT_TRUE(take(shm.status).empty());
}

TEST_F(TimerTest, FinishingSendsOneLastReportAtTheEndOfTheRange) {
    runtime_state.init_data.fraction_done_start = 0.2;
    runtime_state.init_data.fraction_done_end = 0.6;
    runtime_state.fraction_done = 1.0;
    runtime_state.finishing = true;
    FAKE_CPU::seconds = 1;
    tick();
    EXPECT_TRUE(runtime_state.finished);
    EXPECT_EQ(take(shm.status),
              "<current_cpu_time>1.000000e+00</current_cpu_time>\n<checkpoint_cpu_time>0.000000e+00</checkpoint_cpu_time>\n"
              "<fraction_done>6.000000e-01</fraction_done>\n");
    ASSERT_TRUE(shm.control.put("<quit/>"));
    tick(20);
    EXPECT_EQ(runtime_state.ticks, 0) << "a finished timer does nothing";
    EXPECT_TRUE(take(shm.status).empty());
    EXPECT_EQ(read_status().quit_received, 0);
}

// The client may not yet have taken the report before the last one: the
// last report waits for the channel, tick by tick, instead of being lost.
TEST_F(TimerTest, TheLastReportWaitsWhileTheChannelHoldsTheOneBefore) {
    runtime_state.fraction_done = 1.0;
    ASSERT_TRUE(shm.status.put("<current_cpu_time>0.5</current_cpu_time>\n"));
    runtime_state.finishing = true;
    FAKE_CPU::seconds = 1;
    tick(3);
    EXPECT_FALSE(runtime_state.finished);
    EXPECT_EQ(take(shm.status), "<current_cpu_time>0.5</current_cpu_time>\n");
    tick();
    EXPECT_TRUE(runtime_state.finished);
    EXPECT_EQ(take(shm.status).rfind("<current_cpu_time>1.000000e+00</current_cpu_time>\n", 0), 0u);
    tick(5);
    EXPECT_TRUE(take(shm.status).empty()) << "one last report, then nothing";
}

// The timer's reports, the final one above all, carry the CPU times the
// application reported when they are larger than the process's own: the
// wrapper reports its tasks' time, and its own process uses almost none.
TEST_F(TimerTest, TimerReportsNeverCarryLessCpuThanTheApplicationReported) {
    const struct CASE {
        const char* what;
        bool finishing;
        double own_cpu;
        std::vector<std::pair<double, double>> app_reports;  // current, checkpoint
        double current, checkpoint;
    } cases[] = {
        {"final report of the wrapper", true, 0.05, {{120, 100}}, 120, 100},
        {"the largest report counts", true, 0.05, {{120, 100}, {60, 30}}, 120, 100},
        {"own time above the reports", true, 2.5, {{1, 0.5}}, 2.5, 0.5},
        {"never reported", true, 2.5, {}, 2.5, 0.05},
        {"once-a-second report", false, 0.05, {{120, 100}}, 120, 100},
    };
    for (const CASE& c : cases) {
        SetUp();
        runtime_state.options.timer_sends_status = c.finishing ? 0 : 1;
        for (const auto& r : c.app_reports) {
            noxta_report_status(r.first, r.second, 0.5);
            take(shm.status);
        }
        // The runtime's own checkpoint record holds the process's time.
        FAKE_CPU::seconds = 0.05;
        noxta_enter_critical_section();
        noxta_checkpoint_done();
        FAKE_CPU::seconds = c.own_cpu;
        if (c.finishing) {
            runtime_state.finishing = true;
            tick();
        } else {
            tick(10);
        }
        char expected[256];
        snprintf(expected, sizeof(expected),
                 "<current_cpu_time>%e</current_cpu_time>\n<checkpoint_cpu_time>%e</checkpoint_cpu_time>\n", c.current,
                 c.checkpoint);
        EXPECT_EQ(take(shm.status).rfind(expected, 0), 0u) << c.what;
        double reported = 0;
        noxta_reported_cpu_time(reported);
        EXPECT_EQ(reported, c.current) << c.what;
        TearDown();
    }
}

namespace {

int callback_calls = 0;
void count_call() { callback_calls++; }

}  // namespace

TEST_F(TimerTest, CallbackRunsOnceASecond) {
    callback_calls = 0;
    noxta_set_timer_callback(count_call);
    tick(35);
    EXPECT_EQ(callback_calls, 3);
    noxta_set_timer_callback(nullptr);
    tick(10);
    EXPECT_EQ(callback_calls, 3);
}

TEST_F(TimerTest, GraphicsUrlGoesFirstAndTheDesktopAddressASecondLater) {
    noxta_offer_desktop_addr("10.0.0.1:5900");
    noxta_offer_graphics_url("http://localhost:8080/");
    tick(10);
    EXPECT_EQ(take(shm.graphics), "<web_graphics_url>http://localhost:8080/</web_graphics_url>");
    tick(10);
    EXPECT_EQ(take(shm.graphics), "<remote_desktop_addr>10.0.0.1:5900</remote_desktop_addr>");
    tick(10);
    EXPECT_TRUE(take(shm.graphics).empty());
}

TEST_F(TimerTest, GraphicsOffersWaitForAnEmptyChannel) {
    ASSERT_TRUE(shm.graphics.put("<not taken/>"));
    noxta_offer_graphics_url(std::string(300, 'u').c_str());
    tick(20);
    EXPECT_EQ(take(shm.graphics), "<not taken/>");
    tick(10);
    EXPECT_EQ(take(shm.graphics), "<web_graphics_url>" + std::string(255, 'u') + "</web_graphics_url>");
}

TEST_F(TimerTest, StandaloneQueuesNoGraphicsOffer) {
    runtime_state.standalone = true;
    noxta_offer_graphics_url("http://x/");
    EXPECT_FALSE(runtime_state.web_graphics_url_pending);
}

// With act_on_control the runtime suspends and resumes the thread that
// started it (here a counting thread stands for it).
struct ActingTimerTest : RuntimeTest {
    COUNTING_THREAD app;
    void SetUp() override {
        RuntimeTest::SetUp();
        runtime_state.options.act_on_control = 1;
        runtime_state.main_thread = app.thread;
    }
    void TearDown() override {
        // Never leave the counting thread held.
        suspend_application_threads(true);
        RuntimeTest::TearDown();
    }
};

TEST_F(ActingTimerTest, SuspendStopsTheThreadAndResumeLetsItGoOn) {
    ASSERT_TRUE(app.runs());
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    EXPECT_EQ(read_status().suspended_by_client, 1);
    EXPECT_TRUE(app.stands_still());
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick();
    EXPECT_EQ(read_status().suspended_by_client, 0);
    EXPECT_TRUE(app.runs());
}

TEST_F(ActingTimerTest, SuspendAndResumeInOneMessageLeaveTheThreadRunning) {
    for (const char* message : {"<suspend/><resume/>", "<resume/><suspend/>"}) {
        ASSERT_TRUE(shm.control.put(message));
        tick();
        EXPECT_EQ(read_status().suspended_by_client, 0) << message;
        EXPECT_TRUE(app.runs()) << message;
    }
}

// The runtime suspends at most once, so one resume always lets the thread
// go on (Win32 counts SuspendThread calls; POSIX does not count).
TEST_F(ActingTimerTest, ASecondSuspendWhileSuspendedDoesNothing) {
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    ASSERT_TRUE(app.stands_still());
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    // Nor does one that comes while suspended inside a critical section.
    noxta_enter_critical_section();
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    EXPECT_FALSE(runtime_state.suspend_pending);
    noxta_leave_critical_section();
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick();
    EXPECT_EQ(read_status().suspended_by_client, 0);
    EXPECT_TRUE(app.runs());
}

TEST_F(ActingTimerTest, SuspendInsideACriticalSectionWaitsForItsEnd) {
    noxta_enter_critical_section();
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    EXPECT_TRUE(runtime_state.suspend_pending);
    EXPECT_EQ(read_status().suspended_by_client, 0);
    EXPECT_TRUE(app.runs());
    noxta_leave_critical_section();
    EXPECT_FALSE(runtime_state.suspend_pending);
    EXPECT_EQ(read_status().suspended_by_client, 1);
    EXPECT_TRUE(app.stands_still());
}

TEST_F(ActingTimerTest, ResumeClearsAPendingSuspend) {
    noxta_enter_critical_section();
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick();
    noxta_leave_critical_section();
    EXPECT_EQ(read_status().suspended_by_client, 0);
    EXPECT_TRUE(app.runs());
}

TEST_F(ActingTimerTest, SuspendAllThreadsSparesTheTimer) {
    runtime_state.options.suspend_all_threads = 1;
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    EXPECT_TRUE(app.stands_still());
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick();
    EXPECT_TRUE(app.runs());
}

// The process ends: each case runs in a child of the test.
using ActingTimerDeathTest = RuntimeTest;

TEST_F(ActingTimerDeathTest, QuitEndsTheProcessWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    runtime_state.options.act_on_control = 1;
    ASSERT_TRUE(shm.control.put("<quit/>"));
    EXPECT_EXIT(tick(), testing::ExitedWithCode(0), "");
}

TEST_F(ActingTimerDeathTest, QuitAndAbortInOneMessageEndWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    runtime_state.options.act_on_control = 1;
    ASSERT_TRUE(shm.control.put("<abort/><quit/>"));
    EXPECT_EXIT(tick(), testing::ExitedWithCode(0), "");
}

TEST_F(ActingTimerDeathTest, QuitInsideACriticalSectionEndsTheProcessWhenItEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    runtime_state.options.act_on_control = 1;
    noxta_enter_critical_section();
    ASSERT_TRUE(shm.control.put("<quit/>"));
    tick();
    EXPECT_EQ(read_status().quit_received, 1);
    EXPECT_EXIT(noxta_leave_critical_section(), testing::ExitedWithCode(0), "");
}

TEST_F(ActingTimerDeathTest, LostClientEndsTheProcessWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    runtime_state.options.act_on_control = 1;
    tick(309);
    EXPECT_EXIT(tick(), testing::ExitedWithCode(0), "No heartbeat from client for 30 sec - exiting");
}

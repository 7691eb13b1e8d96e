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
#include "runtime/timer_steps_private.h"
#include "tests/runtime/runtime_test_support.h"
#include "tests/test_support.h"

using TimerTest = RuntimeTest;

// The first deadline is tick 300 and it is looked at every ten ticks. At tick 300 it has been
// reached but not passed, so tick 310 is the first check that finds the client lost.
TEST_F(TimerTest, WithoutHeartbeatOrClientPidTheClientIsLostAtTick310) {
    tick(309);
    EXPECT_EQ(status().client_lost, 0);
    tick(1);
    EXPECT_EQ(status().client_lost, 1);
    EXPECT_EQ(status().quit_received, 0) << "the wrapper's options only record the loss";
}

TEST_F(TimerTest, HeartbeatsPushTheDeadline) {
    tick(200);
    ASSERT_TRUE(shm.heartbeat.put("<heartbeat/>"));
    tick(1);  // taken at tick 201: deadline 501
    EXPECT_TRUE(take(shm.heartbeat).empty());
    // This leads to tick 500, one short of the deadline; the check made there still passes, and
    // the next one comes at tick 510.
    tick(299);
    EXPECT_EQ(status().client_lost, 0);
    tick(10);
    EXPECT_EQ(status().client_lost, 1) << "lost at the first check after tick 501";
}

TEST_F(TimerTest, ACriticalSectionHoldsTheLossCheck) {
    rt.enter_critical_section();
    // The check due at tick 310 is put off, not dropped. The deadline does not move, so the first
    // check after the section ends, at tick 320, finds the client lost.
    tick(310);
    EXPECT_EQ(status().client_lost, 0);
    rt.leave_critical_section();
    tick(10);
    EXPECT_EQ(status().client_lost, 1);
}

TEST_F(TimerTest, WithoutWatchHeartbeatNothingIsChecked) {
    rt.config.options.watch_heartbeat = 0;
    ASSERT_TRUE(shm.heartbeat.put("<heartbeat/>"));
    // Well past tick 310, where the loss would have been recorded with the option on.
    tick(400);
    EXPECT_EQ(status().client_lost, 0);
    EXPECT_FALSE(take(shm.heartbeat).empty()) << "the heartbeat channel is not read";
}

namespace {

// One message and what must be left after it; moves_deadline tells whether it counts as a sign of
// life.
struct HEARTBEAT_CASE {
    const char* what;
    const char* message;
    bool moves_deadline;
    double wss;
    double max_wss;
    int suspend_network;
};

}  // namespace

// An element that is missing, or whose number cannot be read, leaves wss and max_wss as they were.
// The suspend_network flag is different: a message without it clears the flag, and a value such as
// 2 is stored as 1. Only a message with the heartbeat element moves the deadline.
TEST_F(TimerTest, HeartbeatFields) {
    const HEARTBEAT_CASE cases[] = {
        {"heartbeat and wss", "<heartbeat/>\n<wss>1.5e8</wss>\n", true, 1.5e8, 7, 0},
        {"only suspend_network, self-closing", "<suspend_network/>\n", false, 5, 7, 1},
        {"suspend_network as a number", "<heartbeat/><suspend_network>2</suspend_network>", true, 5, 7, 1},
        {"suspend_network 0", "<suspend_network>0</suspend_network>", false, 5, 7, 0},
        {"a wss that is not a number", "<heartbeat/><wss>lots</wss><max_wss>2e9</max_wss>", true, 5, 2e9, 0},
    };
    for (const HEARTBEAT_CASE& c : cases) {
        TEST_RUNTIME t;
        // The values 5, 7 and 1 set beforehand make the difference visible between a field that
        // was left alone and one that was overwritten.
        set_status_value(t.rt.shared.status.wss, 5);
        set_status_value(t.rt.shared.status.max_wss, 7);
        set_status_flag(t.rt.shared.status.suspend_network, 1);
        t.tick(20);
        ASSERT_TRUE(t.shm.heartbeat.put(c.message));
        t.tick(1);
        // The message is read at tick 21, so the new deadline counts from there: 21 + 300 = 321.
        // Otherwise the first deadline of 300 stands.
        EXPECT_EQ(t.timer.heartbeat_deadline,
                  c.moves_deadline ? 21 + HEARTBEAT_TIMEOUT_TICKS : HEARTBEAT_TIMEOUT_TICKS)
            << c.what;
        RUNTIME_STATUS s = t.status();
        EXPECT_EQ(s.wss, c.wss) << c.what;
        EXPECT_EQ(s.max_wss, c.max_wss) << c.what;
        EXPECT_EQ(s.suspend_network, c.suspend_network) << c.what;
    }
}

TEST_F(TimerTest, ClientPidIsLookedAtEveryTenSeconds) {
    CHILD_PROCESS client;
    ASSERT_TRUE(client.start({test_support::bin_path("test_child"), "sleep", "60"}));
    // A client pid replaces the heartbeat as the sign of life. Without it the client would have
    // been lost at tick 310, well within these 400 ticks.
    rt.config.init_data.client_pid = (int)client.pid;
    tick(400);
    EXPECT_EQ(status().client_lost, 0) << "with a client pid, no heartbeat is needed";
    terminate_pids({client.pid});
    int exit_status;
    // The child has to be waited for as well as killed: on POSIX an ended child that nobody has
    // waited for keeps its pid, and would still look like a running client.
    ASSERT_TRUE(client.wait(30, exit_status));
    client.release();
    // The last look was at tick 400 and the next is at tick 500, so the end of the process goes
    // unnoticed up to tick 499.
    tick(99);
    EXPECT_EQ(status().client_lost, 0) << "only every 100 ticks";
    tick(1);
    EXPECT_EQ(status().client_lost, 1);
    REQUEST_ORIGINS o;
    rt.read_request_origins(o);
    // This flag tells a client whose process has ended from one that was lost by its heartbeat.
    EXPECT_EQ(o.client_process_gone, 1);
}

// The suspend flag follows the latest request, while quit, abort and reread stay set once
// received. One message may carry several requests, as the last one here does. Each put is
// followed by a tick because the channel has to be emptied before it can take the next message.
TEST_F(TimerTest, WrapperOptionsRecordControlRequestsOnly) {
    ASSERT_TRUE(shm.control.put("<quit/>"));
    tick();
    RUNTIME_STATUS s = status();
    EXPECT_EQ(s.quit_received, 1);
    EXPECT_EQ(s.abort_received, 0);
    EXPECT_EQ(s.suspended_by_client, 0);
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    EXPECT_EQ(status().suspended_by_client, 1);
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick();
    EXPECT_EQ(status().suspended_by_client, 0);
    ASSERT_TRUE(shm.control.put("<abort/><reread_app_info/>"));
    tick();
    s = status();
    EXPECT_EQ(s.abort_received, 1);
    EXPECT_EQ(s.reread_received, 1);
    EXPECT_EQ(s.quit_received, 1) << "a quit stays received";
}

// Each request that changes what the application reads wakes its wait once;
// a message that changes none of it does not.
TEST_F(TimerTest, RecordedRequestsRaiseTheRequestEvent) {
    // The steps build on each other and cannot be reordered: whether a message wakes depends on
    // the flags left by those before it. The second suspend and the second quit find their flag
    // already set.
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
        // Asking has to use up the event as well: the second step expects none right after the
        // first one raised it.
        EXPECT_EQ(request_event_raised(), step.wakes) << step.message;
    }
    tick(10);
    EXPECT_FALSE(request_event_raised()) << "ticks without a message";
}

TEST_F(TimerTest, ALostClientRaisesTheRequestEvent) {
    tick(309);
    EXPECT_FALSE(request_event_raised());
    tick(1);
    EXPECT_EQ(status().client_lost, 1);
    EXPECT_TRUE(request_event_raised());
    REQUEST_ORIGINS o;
    rt.read_request_origins(o);
    // With a heartbeat loss the flag stays 0, unlike the loss by client pid tested above.
    EXPECT_EQ(o.client_process_gone, 0) << "lost by its heartbeat";
}

// The client's own messages name no signal.
TEST_F(TimerTest, TheClientsRequestsNameNoSignal) {
    // Numbers other than zero are put there first, so that the client's message can be seen to
    // reset both to 0.
    set_status_flag(rt.shared.origins.suspend_signal, 20);
    set_status_flag(rt.shared.origins.quit_signal, 15);
    ASSERT_TRUE(shm.control.put("<suspend/><quit/>"));
    tick();
    REQUEST_ORIGINS o;
    rt.read_request_origins(o);
    EXPECT_EQ(o.suspend_signal, 0);
    EXPECT_EQ(o.quit_signal, 0);
}

TEST_F(TimerTest, ControlChannelIsNotReadWithoutItsOption) {
    // With the option off, the quit must have no effect even though it is waiting in the channel.
    rt.config.options.handle_control_messages = 0;
    ASSERT_TRUE(shm.control.put("<quit/>"));
    tick();
    EXPECT_EQ(status().quit_received, 0);
}

TEST_F(TimerTest, NetworkAvailableNoticeEndsTheWait) {
    // The application has to ask first: without a request nothing is pending, and the notice would
    // have nothing to end.
    rt.request_network();
    EXPECT_TRUE(rt.network_pending());
    ASSERT_TRUE(shm.control.put("<network_available/>"));
    tick();
    EXPECT_FALSE(rt.network_pending());
}

TEST_F(TimerTest, SuspendedTicksAreNotElapsed) {
    tick(10);
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick(10);
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick(10);
    // A tick counts when it begins unsuspended: the one that takes the
    // suspend counts, the one that takes the resume does not.
    EXPECT_EQ(rt.shared.elapsed_ticks, 10 + 1 + 9);
    // Twenty counted ticks of a tenth of a second each make two seconds, out of the three that
    // passed.
    EXPECT_NEAR(rt.elapsed_seconds(), 2.0, 1e-9);
}

TEST_F(TimerTest, CountdownRaisesTimeToCheckpoint) {
    // The countdown is in seconds and goes down once every ten ticks, so 3 runs out at tick 30.
    rt.shared.checkpoint_countdown = 3;
    tick(29);
    EXPECT_EQ(rt.checkpoint_due(), 0);
    tick(1);
    EXPECT_EQ(rt.checkpoint_due(), 1);
    // The depth is 1 after two calls of checkpoint_due: the one that answered 0 entered no
    // section, the one that answered 1 did. The application is thus shielded until it calls
    // checkpoint_done.
    EXPECT_EQ(rt.shared.critical_section_depth, 1);
    tick(50);
    EXPECT_EQ(rt.shared.checkpoint_countdown, 0) << "the countdown stops once it has run out";
    rt.checkpoint_done();
    EXPECT_EQ(rt.checkpoint_due(), 0);
    // No period and no floor are set here, so the new countdown starts from the default.
    EXPECT_EQ(rt.shared.checkpoint_countdown, DEFAULT_CHECKPOINT_PERIOD);
    EXPECT_EQ(rt.shared.critical_section_depth, 0);
}

// The report at the tenth tick carries 100 seconds from before plus 2.5 of this process, 102.5,
// and the checkpoint time as it was set. No fraction is known, so there is no line for it. The
// suspend is taken at tick 11, and the report due at tick 20 is left out.
TEST_F(TimerTest, TimerReportsOnceASecondWhileNotSuspended) {
    rt.config.options.timer_sends_status = 1;
    rt.config.initial_cpu_time = 100;
    rt.shared.checkpoint_cpu_time = 90;
    FAKE_CPU::seconds = 2.5;
    tick(9);
    EXPECT_TRUE(take(shm.status).empty());
    tick(1);
    EXPECT_EQ(take(shm.status),
              "<current_cpu_time>1.025000e+02</current_cpu_time>\n<checkpoint_cpu_time>9.000000e+01</checkpoint_cpu_time>\n");
    EXPECT_EQ(rt.reported_cpu_time(), 102.5);
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick(10);
    EXPECT_TRUE(take(shm.status).empty()) << "no report while suspended";
}

TEST_F(TimerTest, WithoutItsOptionTheTimerSendsNoStatus) {
    tick(50);
    EXPECT_TRUE(take(shm.status).empty());
}

// The last report goes out on the very next tick, without waiting for the tenth and although
// timer_sends_status is not set here. A fraction of 1 in the range 0.2 to 0.6 is sent as 0.6.
TEST_F(TimerTest, FinishingSendsOneLastReportAtTheEndOfTheRange) {
    rt.config.init_data.fraction_done_start = 0.2;
    rt.config.init_data.fraction_done_end = 0.6;
    rt.shared.fraction_done = 1.0;
    rt.shared.finishing = true;
    FAKE_CPU::seconds = 1;
    tick();
    EXPECT_TRUE(rt.shared.finished);
    EXPECT_EQ(take(shm.status),
              "<current_cpu_time>1.000000e+00</current_cpu_time>\n<checkpoint_cpu_time>0.000000e+00</checkpoint_cpu_time>\n"
              "<fraction_done>6.000000e-01</fraction_done>\n");
    ASSERT_TRUE(shm.control.put("<quit/>"));
    tick(20);
    // The finishing tick itself is not counted either, so the count is still 0. The quit stays
    // unread in its channel.
    EXPECT_EQ(timer.ticks, 0) << "a finished timer does nothing";
    EXPECT_TRUE(take(shm.status).empty());
    EXPECT_EQ(status().quit_received, 0);
}

// The client may not yet have taken the report before the last one: the
// last report waits for the channel, tick by tick, instead of being lost.
TEST_F(TimerTest, TheLastReportWaitsWhileTheChannelHoldsTheOneBefore) {
    rt.shared.fraction_done = 1.0;
    // This message fills the channel, so the last report cannot be put there until the client
    // takes it.
    ASSERT_TRUE(shm.status.put("<current_cpu_time>0.5</current_cpu_time>\n"));
    rt.shared.finishing = true;
    FAKE_CPU::seconds = 1;
    tick(3);
    // finished must stay false as long as the last report has not gone out; otherwise the process
    // could end with the report still unsent.
    EXPECT_FALSE(rt.shared.finished);
    EXPECT_EQ(take(shm.status), "<current_cpu_time>0.5</current_cpu_time>\n");
    tick();
    EXPECT_TRUE(rt.shared.finished);
    EXPECT_EQ(take(shm.status).rfind("<current_cpu_time>1.000000e+00</current_cpu_time>\n", 0), 0u);
    tick(5);
    EXPECT_TRUE(take(shm.status).empty()) << "one last report, then nothing";
}

// The timer's reports, the final one above all, carry the CPU times the
// application reported when they are larger than the process's own: the
// wrapper reports its tasks' time, and its own process uses almost none.
TEST_F(TimerTest, TimerReportsNeverCarryLessCpuThanTheApplicationReported) {
    // The larger value is chosen for the current and the checkpoint time separately. In the third
    // case the process's own 2.5 beats the reported 1, while the reported checkpoint of 0.5 beats
    // the recorded 0.05. In the second case the later, smaller report of 60 and 30 does not
    // replace 120 and 100.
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
        TEST_RUNTIME t;
        // The last report does not depend on this option, so it is off for the finishing cases;
        // the once-a-second report needs it.
        t.rt.config.options.timer_sends_status = c.finishing ? 0 : 1;
        for (const auto& r : c.app_reports) {
            t.rt.report_status_full(r.first, r.second, 0.5, 0, 0, 0);
            // Empties the channel after each report. Otherwise the next one would fail, and the
            // timer's own report would find the channel taken.
            t.take(t.shm.status);
        }
        // The runtime's own checkpoint record holds the process's time.
        FAKE_CPU::seconds = 0.05;
        // checkpoint_done leaves a section, so one is entered first. The checkpoint is recorded
        // while the clock shows 0.05; the process's own time is set only afterwards, so the two
        // values differ.
        t.rt.enter_critical_section();
        t.rt.checkpoint_done();
        FAKE_CPU::seconds = c.own_cpu;
        if (c.finishing) {
            t.rt.shared.finishing = true;
            t.tick();
        } else {
            t.tick(10);
        }
        char expected[256];
        snprintf(expected, sizeof(expected),
                 "<current_cpu_time>%e</current_cpu_time>\n<checkpoint_cpu_time>%e</checkpoint_cpu_time>\n", c.current,
                 c.checkpoint);
        // Only the two CPU lines at the start are compared; the lines that may follow do not
        // matter here.
        EXPECT_EQ(t.take(t.shm.status).rfind(expected, 0), 0u) << c.what;
        EXPECT_EQ(t.rt.reported_cpu_time(), c.current) << c.what;
    }
}

namespace {

// The callback has no argument to carry a counter, so the count is kept outside it and reset by
// the test that uses it.
int callback_calls = 0;
void count_call() { callback_calls++; }

}  // namespace

TEST_F(TimerTest, CallbackRunsOnceASecond) {
    callback_calls = 0;
    rt.set_timer_callback(count_call);
    // The callback runs at ticks 10, 20 and 30; the five ticks left over do not add a call.
    tick(35);
    EXPECT_EQ(callback_calls, 3);
    // A null callback switches the calls off, so tick 40 passes without one.
    rt.set_timer_callback(nullptr);
    tick(10);
    EXPECT_EQ(callback_calls, 3);
}

// The address is offered first, yet the URL is sent first. The channel holds one message, so the
// second offer waits for the next second. Each offer is sent once, which the empty channel at the
// end shows.
TEST_F(TimerTest, GraphicsUrlGoesFirstAndTheDesktopAddressASecondLater) {
    rt.offer_desktop_addr("10.0.0.1:5900");
    rt.offer_graphics_url("http://localhost:8080/");
    tick(10);
    EXPECT_EQ(take(shm.graphics), "<web_graphics_url>http://localhost:8080/</web_graphics_url>");
    tick(10);
    EXPECT_EQ(take(shm.graphics), "<remote_desktop_addr>10.0.0.1:5900</remote_desktop_addr>");
    tick(10);
    EXPECT_TRUE(take(shm.graphics).empty());
}

TEST_F(TimerTest, GraphicsOffersWaitForAnEmptyChannel) {
    ASSERT_TRUE(shm.graphics.put("<not taken/>"));
    // Of the 300 characters offered, 255 are kept. The tries at ticks 10 and 20 find the channel
    // full and leave the offer pending, and the one at tick 30 sends it.
    rt.offer_graphics_url(std::string(300, 'u').c_str());
    tick(20);
    EXPECT_EQ(take(shm.graphics), "<not taken/>");
    tick(10);
    EXPECT_EQ(take(shm.graphics), "<web_graphics_url>" + std::string(255, 'u') + "</web_graphics_url>");
}

TEST_F(TimerTest, StandaloneQueuesNoGraphicsOffer) {
    rt.config.standalone = true;
    // Standalone there is no client to send to, so the offer is dropped when it is made and does
    // not stay pending.
    rt.offer_graphics_url("http://x/");
    EXPECT_FALSE(rt.shared.web_graphics_url_pending);
}

// With act_on_control the runtime suspends and resumes the thread that
// started it (here a counting thread stands for it).
struct ActingTimerTest : RuntimeTest {
    COUNTING_THREAD app;
    void SetUp() override {
        rt.config.options.act_on_control = 1;
        // This is the thread that the runtime will suspend, so the test's own thread can call tick
        // and still look at the result.
        rt.config.main_thread = app.thread;
    }
    // GoogleTest calls this before the members are destroyed, and also after a failed ASSERT, so
    // the thread goes on again before app is destroyed. The argument true means go on, despite the
    // method's name.
    void TearDown() override {
        // Never leave the counting thread held.
        rt.suspend_application_threads(true);
    }
};

TEST_F(ActingTimerTest, SuspendStopsTheThreadAndResumeLetsItGoOn) {
    ASSERT_TRUE(app.runs());
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    EXPECT_EQ(status().suspended_by_client, 1);
    EXPECT_TRUE(app.stands_still());
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick();
    EXPECT_EQ(status().suspended_by_client, 0);
    EXPECT_TRUE(app.runs());
}

TEST_F(ActingTimerTest, SuspendAndResumeInOneMessageLeaveTheThreadRunning) {
    // The order inside a message does not count: the resume wins in both, even when the suspend is
    // written after it.
    for (const char* message : {"<suspend/><resume/>", "<resume/><suspend/>"}) {
        ASSERT_TRUE(shm.control.put(message));
        tick();
        EXPECT_EQ(status().suspended_by_client, 0) << message;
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
    rt.enter_critical_section();
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    // A suspend left pending here would be carried out when the section is left, on top of the one
    // already in force.
    EXPECT_FALSE(rt.shared.suspend_pending);
    rt.leave_critical_section();
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick();
    EXPECT_EQ(status().suspended_by_client, 0);
    EXPECT_TRUE(app.runs());
}

// Inside the section the request is only noted. The suspended flag stays 0 until the thread is
// really held, which happens within leave_critical_section itself, without a further tick.
TEST_F(ActingTimerTest, SuspendInsideACriticalSectionWaitsForItsEnd) {
    rt.enter_critical_section();
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    EXPECT_TRUE(rt.shared.suspend_pending);
    EXPECT_EQ(status().suspended_by_client, 0);
    EXPECT_TRUE(app.runs());
    // The call comes from the test's thread and not from the counting one, so it can return after
    // holding the other.
    rt.leave_critical_section();
    EXPECT_FALSE(rt.shared.suspend_pending);
    EXPECT_EQ(status().suspended_by_client, 1);
    EXPECT_TRUE(app.stands_still());
}

TEST_F(ActingTimerTest, ResumeClearsAPendingSuspend) {
    rt.enter_critical_section();
    ASSERT_TRUE(shm.control.put("<suspend/>"));
    tick();
    ASSERT_TRUE(shm.control.put("<resume/>"));
    tick();
    // The resume has dropped the pending suspend, so leaving the section has nothing to carry out.
    rt.leave_critical_section();
    EXPECT_EQ(status().suspended_by_client, 0);
    EXPECT_TRUE(app.runs());
}

// The test's thread plays the timer here. If it were suspended with the rest, tick would not
// return and the resume could not be read.
TEST_F(ActingTimerTest, SuspendAllThreadsSparesTheTimer) {
    rt.config.options.suspend_all_threads = 1;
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
    // In this style the child starts the test program anew and runs this test up to the
    // EXPECT_EXIT, instead of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rt.config.options.act_on_control = 1;
    ASSERT_TRUE(shm.control.put("<quit/>"));
    EXPECT_EXIT(tick(), testing::ExitedWithCode(0), "");
}

TEST_F(ActingTimerDeathTest, QuitAndAbortInOneMessageEndWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rt.config.options.act_on_control = 1;
    // The abort is written first, yet the quit decides: the status is 0 and not 194.
    ASSERT_TRUE(shm.control.put("<abort/><quit/>"));
    EXPECT_EXIT(tick(), testing::ExitedWithCode(0), "");
}

TEST_F(ActingTimerDeathTest, QuitInsideACriticalSectionEndsTheProcessWhenItEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rt.config.options.act_on_control = 1;
    rt.enter_critical_section();
    ASSERT_TRUE(shm.control.put("<quit/>"));
    // This tick runs in the test's own process and must return: inside the section the quit is
    // recorded and the end is put off.
    tick();
    EXPECT_EQ(status().quit_received, 1);
    EXPECT_EXIT(rt.leave_critical_section(), testing::ExitedWithCode(0), "");
}

TEST_F(ActingTimerDeathTest, LostClientEndsTheProcessWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rt.config.options.act_on_control = 1;
    // One tick short of the check that finds the client lost, so the next one ends the process.
    // With the wrapper's options the same loss is only recorded.
    tick(309);
    EXPECT_EXIT(tick(), testing::ExitedWithCode(0), "No heartbeat from client for 30 sec - exiting");
}

// When the timer wakes: its schedule for each kind of client, driven with
// made-up clock times; then real wakes of a test runtime over real
// segments, rung from another process or by the runtime itself; and a
// probe that starts the runtime over each kind of segment.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "tests/probe_run.h"
#include "tests/runtime/runtime_test_support.h"
#include "tests/test_segment.h"
#include "tests/test_support.h"

namespace {

enum CLIENT_KIND { NO_CLIENT, CLIENT_THAT_DOES_NOT_RING, CLIENT_THAT_RINGS };

const char* kind_name(CLIENT_KIND kind) {
    switch (kind) {
        case NO_CLIENT: return "standalone";
        case CLIENT_THAT_DOES_NOT_RING: return "a client that does not ring";
        default: return "a client that rings";
    }
}

// The schedule of a timer that starts at now over a configuration as
// start-up leaves it for each kind (channels and bell of no real segment).
TIMER_SCHEDULE schedule_for(CLIENT_KIND kind, double now) {
    static CLIENT_SHMEM shm;
    static SEGMENT_BELL bell;
    RUNTIME_CONFIG config;
    config.standalone = kind == NO_CLIENT;
    config.shmem = kind == NO_CLIENT ? nullptr : &shm;
    config.segment.bell = kind == CLIENT_THAT_RINGS ? &bell : nullptr;
    return TIMER_SCHEDULE::for_config(config, now);
}

}  // namespace

TEST(TimerSchedule, EachKindOfClientGetsItsWakes) {
    const struct CASE {
        CLIENT_KIND kind;
        double period;
        int ticks_per_wake;
    } cases[] = {
        {NO_CLIENT, 1.0, 10},
        {CLIENT_THAT_DOES_NOT_RING, 0.1, 1},
        {CLIENT_THAT_RINGS, 1.0, 10},
    };
    for (const CASE& c : cases) {
        TIMER_SCHEDULE s = schedule_for(c.kind, 500.0);
        EXPECT_DOUBLE_EQ(s.period, c.period) << kind_name(c.kind);
        EXPECT_EQ(s.ticks_per_wake, c.ticks_per_wake) << kind_name(c.kind);
        EXPECT_DOUBLE_EQ(s.next_at, 500.0 + c.period) << kind_name(c.kind);
    }
}

// Wake by wake: the ticks each counts and when the next is due. Wakes
// before their time (rings) count none; a late wake counts one period's
// ticks, and one more than a period late starts the schedule again.
TEST(TimerSchedule, TicksComeOnlyWithTheirWakes) {
    const struct STEP {
        double now;
        int ticks;
        double next_at;
    } once_a_second[] = {
        {100.5, 0, 101.0},    // a ring
        {100.999, 10, 102.0}, // within a millisecond of it
        {101.3, 0, 102.0},
        {102.4, 10, 103.0},   // late: the next keeps its time
        {105.5, 10, 106.5},   // stood still: starts again from now
        {106.49, 0, 106.5},
        {106.5, 10, 107.5},
    },
      every_tick[] = {
          {100.05, 0, 100.1},
          {100.1, 1, 100.2},
          {100.25, 1, 100.3},
          {100.65, 1, 100.75},
      };
    for (CLIENT_KIND kind : {NO_CLIENT, CLIENT_THAT_RINGS, CLIENT_THAT_DOES_NOT_RING}) {
        TIMER_SCHEDULE s = schedule_for(kind, 100.0);
        std::vector<STEP> steps(once_a_second, once_a_second + 7);
        if (kind == CLIENT_THAT_DOES_NOT_RING) steps.assign(every_tick, every_tick + 4);
        for (const STEP& step : steps) {
            EXPECT_EQ(s.ticks_due(step.now), step.ticks) << kind_name(kind) << " at " << step.now;
            EXPECT_NEAR(s.next_at, step.next_at, 1e-9) << kind_name(kind) << " at " << step.now;
        }
    }
}

TEST(TimerSchedule, TheLastReportIsTriedAgainSoon) {
    TIMER_SCHEDULE s;
    s.next_at = 101.0;
    EXPECT_NEAR(s.wait_seconds(100.25, false), 0.75, 1e-9);
    EXPECT_NEAR(s.wait_seconds(100.25, true), LAST_REPORT_RETRY_SECONDS, 1e-9);
    EXPECT_NEAR(s.wait_seconds(100.999, true), 0.001, 1e-9) << "the tick comes first";
    EXPECT_EQ(s.wait_seconds(101.5, false), 0) << "a late tick is not waited for";
}

namespace {

// A test runtime over a segment made by this test as a client of kind,
// attached as start-up attaches it (the runtime's own segment otherwise).
struct WAKING_RUNTIME : TEST_RUNTIME {
    std::unique_ptr<TEST_SEGMENT> client;
    SHMEM_SEGMENT attached;

    explicit WAKING_RUNTIME(CLIENT_KIND kind) {
        if (kind == NO_CLIENT) {
            go_standalone();
            return;
        }
        client.reset(kind == CLIENT_THAT_RINGS ? new TEST_SEGMENT(RINGING) : new TEST_SEGMENT());
        EXPECT_TRUE(shmem_attach_segment(client->name.c_str(), attached));
        EXPECT_EQ(attached.bell != nullptr, kind == CLIENT_THAT_RINGS);
        use_segment(attached);
    }
    ~WAKING_RUNTIME() {
        rt.alarm.close();
        shmem_detach_segment(attached);
    }
    // The schedule of this runtime, its next tick put out of reach so that
    // only a ring can end a wait (a broken ring fails the test, slowly).
    TIMER_SCHEDULE schedule_without_ticks() {
        TIMER_SCHEDULE s = TIMER_SCHEDULE::for_config(rt.config, monotonic_seconds());
        s.next_at = monotonic_seconds() + 60;
        return s;
    }
};

}  // namespace

// The client's message and ring come from another process; the timer takes
// the message on the ring, with no tick.
TEST(TimerWakes, AClientThatRingsWakesTheTimerBetweenItsTicks) {
    WAKING_RUNTIME w(CLIENT_THAT_RINGS);
    TIMER_SCHEDULE schedule = w.schedule_without_ticks();
    uint32_t seen = w.rt.alarm.rings();
    CHILD_PROCESS peer;
    ASSERT_TRUE(peer.start({test_support::bin_path("channel_peer"), w.client->name, "ring", "<quit/>"}));
    EXPECT_EQ(timer_wake(w.timer, schedule, seen), 0) << "woken by the ring, not by a tick";
    EXPECT_EQ(w.status().quit_received, 1);
    EXPECT_EQ(w.timer.ticks, 0);
    int status = -1;
    ASSERT_TRUE(peer.wait(60, status));
    EXPECT_EQ(status, 0);
}

// A message that comes without a ring is taken at the next tick that
// looks: every tick beside a client that does not ring, at the second
// beside one that rings (the ten ticks counted at once), and the second's
// duties fall due as ever.
TEST(TimerWakes, AMessageWithoutARingWaitsForATick) {
    const struct CASE {
        CLIENT_KIND kind;
        int ticks;
    } cases[] = {{CLIENT_THAT_DOES_NOT_RING, 1}, {CLIENT_THAT_RINGS, 10}};
    for (const CASE& c : cases) {
        WAKING_RUNTIME w(c.kind);
        w.rt.shared.checkpoint_countdown = 5;
        TIMER_SCHEDULE schedule = TIMER_SCHEDULE::for_config(w.rt.config, monotonic_seconds());
        uint32_t seen = w.rt.alarm.rings();
        ASSERT_TRUE(w.rt.config.shmem->control.put("<suspend/>"));
        int ticks = 0;
        while (ticks < c.ticks) ticks += timer_wake(w.timer, schedule, seen);
        EXPECT_EQ(ticks, c.ticks) << kind_name(c.kind);
        EXPECT_EQ(w.status().suspended_by_client, 1) << kind_name(c.kind);
        EXPECT_EQ(w.timer.ticks, c.ticks) << kind_name(c.kind);
        EXPECT_EQ(w.rt.shared.checkpoint_countdown, c.ticks == 10 ? 4 : 5) << kind_name(c.kind);
    }
}

// Standalone the timer wakes once a second and counts the second's ticks:
// the times made of them stay right.
TEST(TimerWakes, StandaloneTheTimerWakesOnceASecond) {
    WAKING_RUNTIME w(NO_CLIENT);
    w.rt.shared.checkpoint_countdown = 5;
    TIMER_SCHEDULE schedule = TIMER_SCHEDULE::for_config(w.rt.config, monotonic_seconds());
    uint32_t seen = w.rt.alarm.rings();
    double started = monotonic_seconds();
    int ticks = 0;
    while (ticks == 0) ticks += timer_wake(w.timer, schedule, seen);
    EXPECT_EQ(ticks, TICKS_PER_SECOND);
    EXPECT_GE(monotonic_seconds() - started, 0.9) << "the wake of the second, not an early one";
    EXPECT_EQ(w.rt.shared.elapsed_ticks, TICKS_PER_SECOND);
    EXPECT_EQ(w.rt.shared.running_ticks, TICKS_PER_SECOND);
    EXPECT_NEAR(w.rt.elapsed_seconds(), 1.0, 1e-9);
    EXPECT_EQ(w.rt.shared.checkpoint_countdown, 4);
}

// The finish rings the timer for its last report, whatever the client.
TEST(TimerWakes, TheFinishWakesTheTimerForItsLastReport) {
    for (CLIENT_KIND kind : {NO_CLIENT, CLIENT_THAT_DOES_NOT_RING, CLIENT_THAT_RINGS}) {
        WAKING_RUNTIME w(kind);
        TIMER_SCHEDULE schedule = w.schedule_without_ticks();
        uint32_t seen = w.rt.alarm.rings();
        w.rt.shared.fraction_done = 1.0;
        w.rt.shared.finishing = true;
        w.rt.alarm.ring();
        EXPECT_EQ(timer_wake(w.timer, schedule, seen), 0) << kind_name(kind);
        EXPECT_TRUE(w.rt.shared.finished) << kind_name(kind);
        if (kind == NO_CLIENT) continue;
        EXPECT_NE(w.take(w.rt.config.shmem->status).find("<fraction_done>1.000000e+00</fraction_done>"),
                  std::string::npos)
            << kind_name(kind);
    }
}

// While the client still holds the report before the last, the last is
// tried again at the retry's pace, not at the next second.
TEST(TimerWakes, TheLastReportWaitsForTheChannelWithoutATick) {
    WAKING_RUNTIME w(CLIENT_THAT_RINGS);
    TIMER_SCHEDULE schedule = w.schedule_without_ticks();
    uint32_t seen = w.rt.alarm.rings();
    CLIENT_SHMEM& channels = *w.rt.config.shmem;
    ASSERT_TRUE(channels.status.put("<current_cpu_time>0.5</current_cpu_time>\n"));
    w.rt.shared.finishing = true;
    EXPECT_EQ(timer_wake(w.timer, schedule, seen), 0);
    EXPECT_FALSE(w.rt.shared.finished);
    w.take(channels.status);
    EXPECT_EQ(timer_wake(w.timer, schedule, seen), 0);
    EXPECT_TRUE(w.rt.shared.finished);
    EXPECT_FALSE(w.take(channels.status).empty());
}

// The runtime started by a program, over each kind of segment, takes a
// request the client left for it.
TEST(TimerWakes, TheStartedRuntimeTakesRequestsOverEitherSegment) {
    for (bool ringing : {false, true}) {
        std::unique_ptr<TEST_SEGMENT> client(ringing ? new TEST_SEGMENT(RINGING) : new TEST_SEGMENT());
        ASSERT_TRUE(client->shm()->control.put("<quit/>"));
        shmem_ring(client->segment);
        PROBE_RUN probe;
        probe.write("init_data.xml", "<app_init_data>\n<comm_obj_name>" + client->comm_obj_name +
                                         "</comm_obj_name>\n</app_init_data>\n");
        ASSERT_TRUE(probe.run("runtime_probe", {"wrapper", "until_quit"})) << ringing;
        EXPECT_EQ(probe.status, 0) << ringing;
        EXPECT_EQ(probe.values["standalone"], "0") << ringing;
        EXPECT_EQ(probe.values["quit"], "1") << ringing << "\n" << probe.read("stderr.txt");
    }
}

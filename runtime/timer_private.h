// The runtime's timer thread and its tick. The timer owns a TIMER_STATE of
// its own, which the loop passes to each tick; the rest of what a tick
// reads and writes is the RUNTIME's. Private to runtime/.
#pragma once

#include "runtime/runtime_state_private.h"

// What only the timer thread writes.
struct TIMER_STATE {
    RUNTIME& runtime;
    int ticks = 0;  // ticks counted since the timer started
    // The tick after which a missing heartbeat means the client is lost.
    int heartbeat_deadline = HEARTBEAT_TIMEOUT_TICKS;

    explicit TIMER_STATE(RUNTIME& rt) : runtime(rt) {}
};

// One tick: the finish's last report, the counts, the channels (null:
// none, as in standalone mode) and, every tenth tick, the once-a-second
// duties. It never sleeps; tests call it tick by tick.
void timer_tick(TIMER_STATE& timer, CLIENT_SHMEM* channels);

// A tick that the timer counts without looking at anything: the first nine
// ticks of a second that a timer waking once a second counts at once (no
// duty falls on them). Nothing once the finish has begun.
void timer_quiet_tick(TIMER_STATE& timer);

// A wake between two ticks, on a ring: the finish's last report while the
// finish runs, else the channels (null: none). No tick is counted.
void timer_between_ticks(TIMER_STATE& timer, CLIENT_SHMEM* channels);

// While the client has not yet taken the report before the last one, the
// timer tries the last again this often.
const double LAST_REPORT_RETRY_SECONDS = 0.01;

// When the timer thread wakes. Beside a client that does not ring, every
// tick (TICK_SECONDS), as it must look at the channels that often. With
// nothing to read (standalone) and beside a client that rings, once a
// second, counting the second's ticks at once, and between the seconds
// only when rung. Arithmetic on the monotonic clock's seconds, so that
// tests drive it with made-up times.
struct TIMER_SCHEDULE {
    double period = TICK_SECONDS;  // between the wakes that count ticks
    int ticks_per_wake = 1;        // the ticks such a wake counts
    double next_at = 0;            // the clock time of the next such wake

    // The schedule of a timer that starts at now over config.
    static TIMER_SCHEDULE for_config(const RUNTIME_CONFIG& config, double now);
    // How long to sleep from now: until next_at, and no longer than
    // LAST_REPORT_RETRY_SECONDS while the last report waits to go out.
    double wait_seconds(double now, bool last_report_waits) const;
    // The ticks a wake at now counts: ticks_per_wake once next_at has come
    // (a hair early counts: a wait may end within a millisecond of it),
    // and next_at moves on a period; else 0 (a ring, or a retry of the last
    // report). A wake more than a period late counts one period's ticks
    // and the schedule starts again from now: the time the process stood
    // still counts no ticks, as a timer that sleeps a tick at a time counts
    // none (a burst of them would lose a client whose heartbeats could not
    // be read meanwhile).
    int ticks_due(double now);
};

// One wake of the timer thread: the sleep, then the ticks due or, between
// them, what a ring brought. seen: the alarm's count read before the last
// look at the channels, updated for the next wake. The ticks counted (0 for
// a wake between ticks).
int timer_wake(TIMER_STATE& timer, TIMER_SCHEDULE& schedule, uint32_t& seen);

// The timer thread's body: a first look at the channels, then its wakes
// over runtime, for the life of the process.
void run_timer(RUNTIME& runtime);

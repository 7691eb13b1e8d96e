// The runtime's timer thread and its tick. The timer owns a TIMER_STATE of
// its own, which the loop passes to each tick; the rest of what a tick
// reads and writes is the RUNTIME's. Private to runtime/.
#pragma once

#include "runtime/runtime_state.h"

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

// The timer thread's body: the loop over the ticks of runtime, for the
// life of the process.
void run_timer(RUNTIME& runtime);

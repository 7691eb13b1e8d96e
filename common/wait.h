// Waits with a deadline, all on one clock: the steady clock of
// monotonic_seconds, never the time of day, so that a host whose clock is
// set back or forward neither stretches nor shortens a wait. The process's
// clocks and the pause between a wait's looks come from one record that a
// test may replace, to drive a wait without sleeping and to move the time
// of day under it.
#pragma once

#include <type_traits>

struct CLOCKS {
    double (*wall)();               // what wall_clock_seconds reads: the time of day
    double (*monotonic)();          // what monotonic_seconds reads: the waits' clock
    void (*pause)(double seconds);  // how wait_until sleeps between looks
};

// The clocks in use: the system's (the platform's wall and steady clocks,
// noxta_sleep_for) unless a test has installed others.
const CLOCKS& clocks();

// Installs clocks for the whole process and returns those it replaces. For
// tests: install before any thread that reads the clocks starts, and put
// the old ones back once those threads have ended.
CLOCKS set_clocks(const CLOCKS& replacement);

// The deadline seconds from now on the waits' clock (monotonic_seconds).
double deadline_in(double seconds);

// Looks at condition until it holds (true) or the waits' clock has reached
// deadline (false): at once, then after each pause. The last look comes at
// or after the deadline, so false means the condition did not hold then;
// a past deadline gets one look. A pause is not cut at the deadline, so a
// wait may end up to one pause after it. period is the pause in seconds,
// or a callable that gives each pause in turn (a random pause, a back-off).
// The condition runs on the caller's thread and may act (an attempt, a
// kill); any thread may wait.
template <class CONDITION, class PERIOD>
bool wait_until(double deadline, CONDITION condition, PERIOD period) {
    for (;;) {
        if (condition()) return true;
        const CLOCKS& c = clocks();
        if (c.monotonic() >= deadline) return false;
        if constexpr (std::is_arithmetic<PERIOD>::value) {
            c.pause((double)period);
        } else {
            c.pause(period());
        }
    }
}

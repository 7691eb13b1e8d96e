/*
 * Turns the state and numbers of a run view into short text for display. Each function is
 * independent and keeps no state; the three formatters write into the caller's buffer with
 * snprintf, which cuts long text. run_state_text builds on run_state_name, so a new state needs a
 * case there or it shows as "?".
 */
#include "slotctl/run_view.h"

#include <cmath>
#include <cstdio>

const char* run_state_name(RUN_STATE state) {
    switch (state) {
        case RUN_STARTING: return "starting";
        case RUN_LOCK_WAIT: return "lock busy";
        case RUN_RUNNING: return "running";
        case RUN_SUSPENDING: return "suspending...";
        case RUN_SUSPENDED: return "suspended";
        case RUN_RESUMING: return "resuming...";
        case RUN_FINISHING: return "finishing";
        case RUN_QUITTING: return "quitting";
        case RUN_ABORTING: return "aborting";
        case RUN_WAITING: return "waiting";
        case RUN_ENDED: return "ended";
        case RUN_FAILED: return "failed";
    }
    return "?";
}

void run_state_text(const RUN_VIEW& view, char* out, size_t size) {
    const char* mark = view.unconfirmed ? "?" : "";
    if (view.start_number > 1) {
        snprintf(out, size, "%s%s, start %d", run_state_name(view.state), mark, view.start_number);
    } else {
        snprintf(out, size, "%s%s", run_state_name(view.state), mark);
    }
}

void format_duration(double seconds, char* out, size_t size) {
    if (size == 0) return;
    // The negated test also catches NaN, and the upper bound keeps the cast to long long defined.
    if (!(seconds >= 0) || seconds > 1e9) {
        snprintf(out, size, "-");
        return;
    }
    long long s = (long long)seconds;
    // For 3725.9 s is 3725, giving h 1, m 62 % 60 = 2 and sec 5: "1:02:05".
    long long h = s / 3600, m = s / 60 % 60, sec = s % 60;
    if (h > 0) {
        snprintf(out, size, "%lld:%02lld:%02lld", h, m, sec);
    } else {
        snprintf(out, size, "%lld:%02lld", m, sec);
    }
}

void format_percent(double fraction, char* out, size_t size) {
    if (size == 0) return;
    if (!(fraction >= 0)) {
        snprintf(out, size, "  -  ");
        return;
    }
    if (fraction > 1) fraction = 1;
    // Truncated, not rounded, so that 100.0% means the whole job.
    double tenths = std::floor(fraction * 1000 + 1e-9);
    // 0.9996 gives 999 tenths and prints 99.9%, where rounding would print 100.0%.
    snprintf(out, size, "%.1f%%", tenths / 10);
}

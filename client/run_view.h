// What slotctl shows of a running slot: the state it believes the wrapper
// is in and the last values the wrapper reported. Filled by the run loop,
// read by the live line and the plain lines. Pure data; no I/O.
#pragma once

#include <cstddef>

enum RUN_STATE {
    RUN_STARTING,    // the wrapper is started, no status has come yet
    RUN_RUNNING,
    RUN_SUSPENDED,   // a suspend was sent and no resume since
    RUN_FINISHING,   // the wrapper reported the whole job done
    RUN_QUITTING,    // a quit was sent
    RUN_ABORTING,    // an abort was sent
    RUN_WAITING,     // between two starts (temporary exit, --restart)
    RUN_ENDED,
    RUN_FAILED,      // ended with a status that says the job did not finish
};

struct RUN_VIEW {
    RUN_STATE state = RUN_STARTING;
    double fraction_done = -1;        // 0..1; negative until reported
    double cpu_time = -1;             // seconds; negative until reported
    double checkpoint_cpu_time = -1;  // seconds; negative until reported
    double elapsed = 0;               // wall seconds since the first start
    int start_number = 1;             // 1 for the first start of the wrapper
    double wait_left = 0;             // RUN_WAITING: seconds to the next start
};

// The state's word as shown ("running", "suspended", ...).
const char* run_state_name(RUN_STATE state);

// Seconds as "M:SS", or "H:MM:SS" from an hour on; "-" when negative (not
// known). Cut to fit size bytes, always terminated.
void format_duration(double seconds, char* out, size_t size);

// A fraction as a percentage with one decimal ("42.5%"), "  -  " when
// negative; values above 1 show as 100.0%.
void format_percent(double fraction, char* out, size_t size);

// What slotctl shows of a running slot: the state it believes the wrapper
// is in and the last values the wrapper reported. Filled by the run loop,
// read by the live line and the plain lines. Pure data; no I/O.
#pragma once

#include <cstddef>

enum RUN_STATE {
    RUN_STARTING,    // the wrapper is started, it has neither said it runs nor reported
    RUN_LOCK_WAIT,   // the wrapper waits for the slot's lock, which another process holds
    RUN_RUNNING,
    RUN_SUSPENDING,  // a suspend was sent, the wrapper has not said it suspended the task
    RUN_SUSPENDED,   // the wrapper said it suspended the task
    RUN_RESUMING,    // a resume was sent, the wrapper has not said it resumed the task
    RUN_FINISHING,   // the wrapper runs its finish (or reported the whole job done)
    RUN_QUITTING,    // a quit was sent, or the wrapper ends the job (quit, client lost)
    RUN_ABORTING,    // an abort was sent, or the wrapper ends the job for one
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
    // The state is what slotctl sent, which the wrapper has not confirmed
    // (an older wrapper does not say): shown with a "?".
    bool unconfirmed = false;
};

// The longest state word run_state_text gives, for the columns.
const int STATE_TEXT_WIDTH = 13;

// The state's word ("running", "suspending...", ...).
const char* run_state_name(RUN_STATE state);

// The state as shown: its word, with "?" when unconfirmed ("suspended?"),
// and ", start N" from the second start on. Cut to size bytes.
void run_state_text(const RUN_VIEW& view, char* out, size_t size);

// Seconds as "M:SS", or "H:MM:SS" from an hour on; "-" when negative (not
// known). Cut to fit size bytes, always terminated.
void format_duration(double seconds, char* out, size_t size);

// A fraction as a percentage with one decimal ("42.5%"), "  -  " when
// negative; values above 1 show as 100.0%.
void format_percent(double fraction, char* out, size_t size);

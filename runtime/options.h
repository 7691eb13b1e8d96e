// Start-up of the client runtime: the options an application passes, and
// the init data it can read afterwards. Call one of the start-ups once, on
// the application's main thread, before its work begins.
#pragma once

#include <cstdint>

struct APP_INIT_DATA;

// Ten flags (0 off, non-zero on), in this order.
struct RUNTIME_OPTIONS {
    int32_t keep_normal_priority;      // the starting thread keeps its priority (else idle)
    int32_t is_main_program;           // take the lock file; write the finish marker
    int32_t watch_heartbeat;           // check that the client is alive
    int32_t trickle_up_enabled;        // trickle-up messages and upload notices
    int32_t trickle_down_enabled;      // read the trickle-down channel
    int32_t handle_control_messages;   // read the control channel
    int32_t timer_sends_status;        // the timer reports status once a second
    int32_t act_on_control;            // the runtime suspends, resumes and ends the process itself
    int32_t suspend_all_threads;       // suspension covers every thread but the timer's
    int32_t kill_descendants_at_exit;  // the exit path kills every descendant process
};

// Starts the runtime: diagnostics (standard error appended to stderr.txt),
// the lock file "noxta_lockfile" (may wait 35 s and then end the process,
// asking to be started again), init_data.xml, the slot's segment or
// standalone mode, the mutex and the timer thread; the calling thread then
// runs at idle priority unless keep_normal_priority. 0, or the first
// non-zero result of the diagnostics start-up or of the timer thread's start.
int noxta_runtime_init(const RUNTIME_OPTIONS& options);
// noxta_runtime_init with the default options.
int noxta_runtime_init_default();
// noxta_runtime_init with the default options and suspend_all_threads on.
int noxta_runtime_init_threaded();

// Fields 2 to 8 on, 1, 9 and 10 off.
void noxta_default_options(RUNTIME_OPTIONS& options);

// Copies the runtime's init data (with a project-preferences text of its
// own); 0. Without init_data.xml: the cleared record, checkpoint_period 300.
int noxta_copy_init_data(APP_INIT_DATA& data);

// 1 in standalone mode (no init data or no segment), else 0.
int noxta_in_standalone_mode();

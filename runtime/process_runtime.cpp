// The process's one runtime and the noxta_ operations over it: the public
// face of the runtime for an application. Every operation here hands the
// process's RUNTIME to the operation that does the work; no other file of
// the runtime names it.
#include <new>

#include "runtime/control.h"
#include "runtime/finish.h"
#include "runtime/options.h"
#include "runtime/runtime_state_private.h"
#include "runtime/status.h"
#include "runtime/trickle.h"

namespace {

// Made before main and never destroyed: the timer thread and the signal
// handlers use it until the process ends, whatever way it ends.
alignas(RUNTIME) unsigned char runtime_storage[sizeof(RUNTIME)];
// Placement new registers no destructor with the exit sequence, so static teardown cannot release
// the lock file or the events while the timer thread still uses them.
RUNTIME& process_runtime = *new (runtime_storage) RUNTIME;

}  // namespace

// A missing init data file or segment is not a failure here: start-up goes on in standalone mode.
// Nonzero comes from diagnostics or from creating the timer thread. A repeated call rereads the
// init data but keeps the running timer.
int noxta_runtime_init(const RUNTIME_OPTIONS& options) { return process_runtime.start(options); }
int noxta_runtime_init_default() { return process_runtime.start_default(); }
// Default options plus suspend_all_threads, so a suspend stops every thread but the timer's
// instead of the main thread alone.
int noxta_runtime_init_threaded() { return process_runtime.start_threaded(); }

int noxta_copy_init_data(APP_INIT_DATA& data) {
    process_runtime.copy_init_data(data);
    return 0;
}

// Start-up also turns this mode on itself when init data cannot be read or the segment cannot be
// attached, so ask only after it.
int noxta_in_standalone_mode() { return process_runtime.in_standalone_mode() ? 1 : 0; }

int noxta_read_status(RUNTIME_STATUS& status) {
    process_runtime.read_status(status);
    return 0;
}

int noxta_read_request_origins(REQUEST_ORIGINS& origins) {
    process_runtime.read_request_origins(origins);
    return 0;
}

// Start-up opens the event once and keeps it over a repeated start, so the reference stays good
// until the process ends.
const WAKE_EVENT& noxta_request_event() { return process_runtime.request_event; }
void noxta_set_timer_callback(void (*callback)()) { process_runtime.set_timer_callback(callback); }
void noxta_offer_graphics_url(const char* url) { process_runtime.offer_graphics_url(url); }
void noxta_offer_desktop_addr(const char* addr) { process_runtime.offer_desktop_addr(addr); }
// Start-up already does this. A further call replaces the mutex, so no thread may be holding the
// old one.
void noxta_mutex_create() { process_runtime.mutex_create(); }
void noxta_mutex_lock() { process_runtime.mutex_lock(); }
void noxta_mutex_unlock() { process_runtime.mutex_unlock(); }
void noxta_record_signal_requests() { process_runtime.record_signal_requests(); }

int noxta_report_status(double cpu_time, double checkpoint_cpu_time, double fraction_done) {
    return process_runtime.report_status(cpu_time, checkpoint_cpu_time, fraction_done);
}

int noxta_report_status_full(double cpu_time, double checkpoint_cpu_time, double fraction_done, int other_pid,
                             double bytes_sent, double bytes_received) {
    return process_runtime.report_status_full(cpu_time, checkpoint_cpu_time, fraction_done, other_pid, bytes_sent,
                                              bytes_received);
}

// Stored as given, with no clamping; a negative value means unknown, which is also what start-up
// sets.
int noxta_set_fraction(double fraction) {
    process_runtime.set_fraction(fraction);
    return 0;
}

double noxta_get_fraction() { return process_runtime.fraction(); }
// Sections nest by a counter, so two enters need two leaves. A suspend arriving inside is held
// back until the section ends.
void noxta_enter_critical_section() { process_runtime.enter_critical_section(); }
void noxta_leave_critical_section() { process_runtime.leave_critical_section(); }
void noxta_hand_end_to_application(bool on) { process_runtime.hand_end_to_application(on); }
bool noxta_end_requested(int& status) { return process_runtime.end_requested(status); }
int noxta_checkpoint_due() { return process_runtime.checkpoint_due(); }
int noxta_checkpoint_done() { return process_runtime.checkpoint_done(); }
// With no floor, an init data period of 90.7 gives 90, and 0.4 is cut to 0 and becomes 300. A
// floor of 120 raises 90 to 120.
int noxta_checkpoint_period() { return process_runtime.checkpoint_period(); }

int noxta_set_checkpoint_floor(int seconds) {
    process_runtime.set_checkpoint_floor(seconds);
    return 0;
}

// Counts timer ticks outside suspension, not wall-clock time: 125 ticks give 12.5 seconds.
double noxta_elapsed_seconds() { return process_runtime.elapsed_seconds(); }

// The figure of the last checkpoint or timer report, not a fresh measurement. It starts from the
// CPU time of earlier runs.
int noxta_reported_cpu_time(double& seconds) {
    seconds = process_runtime.reported_cpu_time();
    return 0;
}

void noxta_set_bytes(double bytes_sent, double bytes_received) { process_runtime.set_bytes(bytes_sent, bytes_received); }
void noxta_request_network() { process_runtime.request_network(); }
int noxta_network_pending() { return process_runtime.network_pending() ? 1 : 0; }
// Withdraws the wish only; network_available is left alone, so noxta_network_pending may still
// answer 1 afterwards.
void noxta_release_network() { process_runtime.release_network(); }

int noxta_write_trickle_up(const char* variety, const char* text) {
    return process_runtime.write_trickle_up(variety, text);
}

int noxta_find_trickle_down(char* out, size_t size) { return process_runtime.find_trickle_down(out, size); }
int noxta_request_upload(const char* logical_name) { return process_runtime.request_upload(logical_name); }
int noxta_query_upload(const char* logical_name) { return process_runtime.query_upload(logical_name); }

void noxta_finish(int status) { process_runtime.finish(status); }
// Returns only when the temporary-exit marker could not be written, so the caller must then choose
// another end, as take_lock_file does.
int noxta_exit_temporarily(int delay, const char* reason) { return process_runtime.exit_temporarily(delay, reason); }
void noxta_end_process(int status) { process_runtime.end_process(status); }
void noxta_release_lockfile_at_crash() { process_runtime.release_lockfile_at_crash(); }

// Status reports and the checkpoint bookkeeping. Without a client link
// every report succeeds and sends nothing.
#include "runtime/status.h"

#include <algorithm>
#include <cstdio>

#include "common/error_codes.h"
#include "common/strings.h"
#include "link/exit_status.h"
#include "runtime/finish.h"
#include "runtime/runtime_state_private.h"
#include "runtime/timer_steps.h"

namespace {


// Appends one formatted line, keeping the message within the channel.
void append_line(char* message, const char* format, double value) {
    char line[256];
    snprintf(line, sizeof(line), format, value);
    append_truncated(message, line, MESSAGE_CHANNEL_SIZE);
}

// field = the larger of field and value; any thread may call it.
void raise_to(std::atomic<double>& field, double value) {
    double seen = field.load();
    while (value > seen && !field.compare_exchange_weak(seen, value)) {
    }
}

// A quit or abort found pending at the end of a critical section: the
// process ends here, or the application is told to end itself.
void end_pending_request(int status) {
    RUNTIME_STATE& rs = runtime_state;
    if (!rs.end_to_application) noxta_end_process(status);
    if (rs.end_requested) return;  // the first request's status stands
    rs.end_status = status;
    rs.end_requested = true;
    announce_request();
}

}  // namespace

void timer_status_cpu_times(double& current_cpu_time, double& checkpoint_cpu_time) {
    RUNTIME_STATE& rs = runtime_state;
    current_cpu_time = std::max(runtime_process_cpu_seconds() + rs.initial_cpu_time, rs.app_reported_cpu_time.load());
    checkpoint_cpu_time = std::max(rs.checkpoint_cpu_time.load(), rs.app_reported_checkpoint_cpu_time.load());
}

bool send_timer_status(double current_cpu_time, double checkpoint_cpu_time) {
    RUNTIME_STATE& rs = runtime_state;
    if (rs.standalone || !rs.shmem) return true;
    char message[MESSAGE_CHANNEL_SIZE];
    snprintf(message, sizeof(message),
             "<current_cpu_time>%e</current_cpu_time>\n<checkpoint_cpu_time>%e</checkpoint_cpu_time>\n",
             current_cpu_time, checkpoint_cpu_time);
    if (rs.want_network) append_truncated(message, "<want_network>1</want_network>\n", sizeof(message));
    double fraction = rs.fraction_done;
    if (fraction >= 0) {
        double start = rs.init_data.fraction_done_start, end = rs.init_data.fraction_done_end;
        append_line(message, "<fraction_done>%e</fraction_done>\n", start + fraction * (end - start));
    }
    double sent = rs.bytes_sent, received = rs.bytes_received;
    if (sent != 0) append_line(message, "<bytes_sent>%f</bytes_sent>\n", sent);
    if (received != 0) append_line(message, "<bytes_received>%f</bytes_received>\n", received);
    // A full channel drops this report: the next one carries newer values.
    return rs.shmem->status.put(message);
}

int noxta_report_status(double cpu_time, double checkpoint_cpu_time, double fraction_done) {
    return noxta_report_status_full(cpu_time, checkpoint_cpu_time, fraction_done, 0, 0, 0);
}

int noxta_report_status_full(double cpu_time, double checkpoint_cpu_time, double fraction_done, int other_pid,
                             double bytes_sent, double bytes_received) {
    RUNTIME_STATE& rs = runtime_state;
    // An application that counts CPU time other than the process's own (the
    // wrapper: its tasks') is never contradicted by the timer's reports.
    raise_to(rs.app_reported_cpu_time, cpu_time);
    raise_to(rs.app_reported_checkpoint_cpu_time, checkpoint_cpu_time);
    if (rs.standalone || !rs.shmem) return 0;
    char message[MESSAGE_CHANNEL_SIZE];
    snprintf(message, sizeof(message),
             "<current_cpu_time>%e</current_cpu_time>\n<checkpoint_cpu_time>%e</checkpoint_cpu_time>\n"
             "<fraction_done>%e</fraction_done>\n",
             cpu_time, checkpoint_cpu_time, fraction_done);
    if (other_pid != 0) {
        char line[64];
        snprintf(line, sizeof(line), "<other_pid>%d</other_pid>\n", other_pid);
        append_truncated(message, line, sizeof(message));
    }
    if (bytes_sent != 0) append_line(message, "<bytes_sent>%f</bytes_sent>\n", bytes_sent);
    if (bytes_received != 0) append_line(message, "<bytes_received>%f</bytes_received>\n", bytes_received);
    return rs.shmem->status.put(message) ? 0 : ERR_WRITE_FAILED;
}

int noxta_set_fraction(double fraction) {
    runtime_state.fraction_done = fraction;
    return 0;
}

double noxta_get_fraction() { return runtime_state.fraction_done; }

void noxta_enter_critical_section() { runtime_state.critical_section_depth++; }

void noxta_leave_critical_section() {
    RUNTIME_STATE& rs = runtime_state;
    if (--rs.critical_section_depth < 0) rs.critical_section_depth = 0;
    if (rs.critical_section_depth > 0) return;
    if (status_flag(rs.status.quit_received)) end_pending_request(0);
    if (status_flag(rs.status.abort_received)) end_pending_request(EXIT_STATUS_ABORTED);
    if (!rs.options.act_on_control) return;
    runtime_mutex_lock(rs.mutex);
    if (rs.suspend_pending) {
        rs.suspend_pending = false;
        set_status_flag(rs.status.suspended_by_client, 1);
        runtime_mutex_unlock(rs.mutex);
        suspend_application_threads(false);
    } else {
        runtime_mutex_unlock(rs.mutex);
    }
}

void noxta_hand_end_to_application(bool on) { runtime_state.end_to_application = on; }

bool noxta_end_requested(int& status) {
    if (!runtime_state.end_requested) return false;
    status = runtime_state.end_status;
    return true;
}

int noxta_checkpoint_due() {
    if (!runtime_state.time_to_checkpoint) return 0;
    runtime_state.critical_section_depth++;
    return 1;
}

int noxta_checkpoint_done() {
    RUNTIME_STATE& rs = runtime_state;
    double cpu = rs.initial_cpu_time + runtime_process_cpu_seconds();
    rs.last_cpu_time = cpu;
    rs.checkpoint_cpu_time = cpu;
    rs.checkpoint_countdown = effective_checkpoint_period();
    noxta_leave_critical_section();
    rs.time_to_checkpoint = false;
    return 0;
}

int noxta_checkpoint_period() { return effective_checkpoint_period(); }

int noxta_set_checkpoint_floor(int seconds) {
    runtime_state.min_checkpoint_period = seconds;
    if (seconds > runtime_state.checkpoint_countdown) runtime_state.checkpoint_countdown = seconds;
    return 0;
}

double noxta_elapsed_seconds() { return runtime_state.elapsed_ticks * 0.1; }

int noxta_reported_cpu_time(double& seconds) {
    seconds = runtime_state.last_cpu_time;
    return 0;
}

void noxta_set_bytes(double bytes_sent, double bytes_received) {
    runtime_state.bytes_sent = bytes_sent;
    runtime_state.bytes_received = bytes_received;
}

void noxta_request_network() {
    runtime_state.want_network = true;
    runtime_state.network_available = false;
}

int noxta_network_pending() { return runtime_state.network_available ? 0 : 1; }

void noxta_release_network() { runtime_state.want_network = false; }

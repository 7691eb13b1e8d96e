// Status reports and the checkpoint bookkeeping. Without a client link
// every report succeeds and sends nothing.
#include "runtime/status.h"

#include <algorithm>
#include <cstdio>

#include "common/error_codes.h"
#include "common/strings.h"
#include "link/exit_status.h"
#include "link/status_elements.h"
#include "runtime/timer_steps_private.h"

namespace {

// Appends the line "<name>value</name>", the value printed with format,
// keeping the message within the channel.
template <typename T>
void append_element(char* message, const char* name, const char* format, T value) {
    char text[128];
    snprintf(text, sizeof(text), format, value);
    char line[256];
    snprintf(line, sizeof(line), "<%s>%s</%s>\n", name, text, name);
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
void end_pending_request(RUNTIME& rt, int status) {
    RUNTIME_SHARED& shared = rt.shared;
    if (!shared.end_to_application) rt.end_process(status);
    if (shared.end_requested) return;  // the first request's status stands
    shared.end_status = status;
    shared.end_requested = true;
    rt.announce_request();
}

}  // namespace

void timer_status_cpu_times(const RUNTIME& rt, double& current_cpu_time, double& checkpoint_cpu_time) {
    const RUNTIME_SHARED& shared = rt.shared;
    current_cpu_time =
        std::max(rt.process_cpu_seconds() + rt.config.initial_cpu_time, shared.app_reported_cpu_time.load());
    checkpoint_cpu_time = std::max(shared.checkpoint_cpu_time.load(), shared.app_reported_checkpoint_cpu_time.load());
}

bool send_timer_status(const RUNTIME& rt, CLIENT_SHMEM& channels, double current_cpu_time,
                       double checkpoint_cpu_time) {
    const RUNTIME_SHARED& shared = rt.shared;
    char message[MESSAGE_CHANNEL_SIZE] = "";
    append_element(message, CURRENT_CPU_TIME_ELEMENT, "%e", current_cpu_time);
    append_element(message, CHECKPOINT_CPU_TIME_ELEMENT, "%e", checkpoint_cpu_time);
    if (shared.want_network) append_element(message, WANT_NETWORK_ELEMENT, "%d", 1);
    double fraction = shared.fraction_done;
    if (fraction >= 0) {
        const APP_INIT_DATA& aid = rt.config.init_data;
        double start = aid.fraction_done_start, end = aid.fraction_done_end;
        append_element(message, FRACTION_DONE_ELEMENT, "%e", start + fraction * (end - start));
    }
    double sent = shared.bytes_sent, received = shared.bytes_received;
    if (sent != 0) append_element(message, BYTES_SENT_ELEMENT, "%f", sent);
    if (received != 0) append_element(message, BYTES_RECEIVED_ELEMENT, "%f", received);
    // A full channel drops this report: the next one carries newer values.
    return channels.status.put(message);
}

int RUNTIME::report_status_full(double cpu_time, double checkpoint_cpu_time, double fraction_done, int other_pid,
                                double bytes_sent, double bytes_received) {
    // An application that counts CPU time other than the process's own (the
    // wrapper: its tasks') is never contradicted by the timer's reports.
    raise_to(shared.app_reported_cpu_time, cpu_time);
    raise_to(shared.app_reported_checkpoint_cpu_time, checkpoint_cpu_time);
    if (config.standalone || !config.shmem) return 0;
    char message[MESSAGE_CHANNEL_SIZE] = "";
    append_element(message, CURRENT_CPU_TIME_ELEMENT, "%e", cpu_time);
    append_element(message, CHECKPOINT_CPU_TIME_ELEMENT, "%e", checkpoint_cpu_time);
    append_element(message, FRACTION_DONE_ELEMENT, "%e", fraction_done);
    if (other_pid != 0) append_element(message, OTHER_PID_ELEMENT, "%d", other_pid);
    if (bytes_sent != 0) append_element(message, BYTES_SENT_ELEMENT, "%f", bytes_sent);
    if (bytes_received != 0) append_element(message, BYTES_RECEIVED_ELEMENT, "%f", bytes_received);
    return config.shmem->status.put(message) ? 0 : ERR_WRITE_FAILED;
}

void RUNTIME::leave_critical_section() {
    if (--shared.critical_section_depth < 0) shared.critical_section_depth = 0;
    if (shared.critical_section_depth > 0) return;
    if (status_flag(shared.status.quit_received)) end_pending_request(*this, 0);
    if (status_flag(shared.status.abort_received)) end_pending_request(*this, EXIT_STATUS_ABORTED);
    if (!config.options.act_on_control) return;
    mutex_lock();
    if (shared.suspend_pending) {
        shared.suspend_pending = false;
        set_status_flag(shared.status.suspended_by_client, 1);
        mutex_unlock();
        suspend_application_threads(false);
    } else {
        mutex_unlock();
    }
}

bool RUNTIME::end_requested(int& status) const {
    if (!shared.end_requested) return false;
    status = shared.end_status;
    return true;
}

int RUNTIME::checkpoint_due() {
    if (!shared.time_to_checkpoint) return 0;
    shared.critical_section_depth++;
    return 1;
}

int RUNTIME::checkpoint_done() {
    double cpu = config.initial_cpu_time + process_cpu_seconds();
    shared.last_cpu_time = cpu;
    shared.checkpoint_cpu_time = cpu;
    shared.checkpoint_countdown = checkpoint_period();
    leave_critical_section();
    shared.time_to_checkpoint = false;
    return 0;
}

int RUNTIME::checkpoint_period() const {
    double period = config.init_data.checkpoint_period;
    // Cut to whole seconds; a value out of int's range counts as none.
    int seconds = period >= 0 && period < 2147483647.0 ? (int)period : 0;
    if (shared.min_checkpoint_period > seconds) seconds = shared.min_checkpoint_period;
    return seconds == 0 ? DEFAULT_CHECKPOINT_PERIOD : seconds;
}

void RUNTIME::set_checkpoint_floor(int seconds) {
    shared.min_checkpoint_period = seconds;
    if (seconds > shared.checkpoint_countdown) shared.checkpoint_countdown = seconds;
}

void RUNTIME::set_bytes(double sent, double received) {
    shared.bytes_sent = sent;
    shared.bytes_received = received;
}

void RUNTIME::request_network() {
    shared.want_network = true;
    shared.network_available = false;
}

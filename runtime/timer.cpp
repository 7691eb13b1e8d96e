// The timer thread's loop and its tick.
#include "runtime/timer.h"

#include "common/log.h"
#include "common/process.h"
#include "link/wrapper_log_lines.h"
#include "runtime/finish.h"
#include "runtime/runtime_state_private.h"
#include "runtime/timer_steps.h"

namespace {

const double TICK_SECONDS = 0.1;
const int TICKS_PER_SECOND = 10;
const int TICKS_PER_CLIENT_CHECK = 100;

void timer_thread_body() {
    runtime_state.timer_thread_id = current_thread_id();
    for (;;) {
        noxta_sleep_for(TICK_SECONDS);
        timer_handler();
        if (!status_flag(runtime_state.status.suspended_by_client)) runtime_state.running_ticks++;
    }
}

// True when the client is gone: its process (when the init data names it)
// has ended, looked at every 10 seconds (one under another account runs);
// else 30 seconds have passed without a heartbeat.
bool client_is_lost() {
    RUNTIME_STATE& rs = runtime_state;
    int pid = rs.init_data.client_pid;
    if (pid) {
        if (rs.ticks % TICKS_PER_CLIENT_CHECK != 0 || process_state((uint32_t)pid) != PROCESS_GONE) return false;
        log_line(CLIENT_GONE_LINE);
        set_status_flag(rs.origins.client_process_gone, 1);
        return true;
    }
    if (rs.ticks <= rs.heartbeat_deadline) return false;
    log_line(NO_HEARTBEAT_LINE);
    set_status_flag(rs.origins.client_process_gone, 0);
    return true;
}

// The timer's own status report; last_cpu_time records what it carries.
bool send_timer_report() {
    double current, checkpoint;
    timer_status_cpu_times(current, checkpoint);
    runtime_state.last_cpu_time = current;
    return send_timer_status(current, checkpoint);
}

void handle_client_loss() {
    RUNTIME_STATE& rs = runtime_state;
    log_line("timer handler: client dead, exiting\n");
    if (rs.options.act_on_control) {
        if (status_flag(rs.status.suspended_by_client)) suspend_application_threads(true);
        noxta_end_process(0);
    }
    set_status_flag(rs.status.client_lost, 1);
    announce_request();
}

}  // namespace

void timer_handler() {
    RUNTIME_STATE& rs = runtime_state;
    if (rs.finished) return;
    if (rs.finishing) {
        // The last report has no later one to make up for it: while the
        // client has not yet taken the report before it, try again at the
        // next tick (noxta_finish ends the pause in any case).
        if (send_timer_report()) rs.finished = true;
        return;
    }
    rs.ticks++;
    bool suspended = status_flag(rs.status.suspended_by_client) != 0;
    if (!suspended) rs.elapsed_ticks++;
    if (rs.shmem) {
        if (rs.options.watch_heartbeat) handle_heartbeat_channel();
        if (rs.options.trickle_down_enabled) handle_trickle_down_channel();
        if (rs.options.handle_control_messages) handle_control_channel();
    }
    if (rs.ticks % TICKS_PER_SECOND != 0) return;

    if (!rs.time_to_checkpoint && --rs.checkpoint_countdown <= 0) rs.time_to_checkpoint = true;
    if (rs.critical_section_depth == 0 && rs.options.watch_heartbeat && client_is_lost()) handle_client_loss();
    if (rs.options.timer_sends_status && !status_flag(rs.status.suspended_by_client)) send_timer_report();
    if (rs.options.trickle_up_enabled) send_trickle_notices();
    void (*callback)() = rs.timer_callback;
    if (callback) callback();
    send_graphics_offers();
}

int start_timer_thread() {
    RUNTIME_STATE& rs = runtime_state;
    rs.main_thread = runtime_current_thread();
    uint32_t id = 0;
    int error = runtime_start_thread(timer_thread_body, id);
    if (error) {
        log_line("start_timer_thread(): CreateThread() failed, errno %d\n", error);
        return error;
    }
    if (id) rs.timer_thread_id = id;
    if (!rs.options.keep_normal_priority) runtime_lower_thread_priority(rs.main_thread);
    return 0;
}

// The timer thread's loop and its tick.
#include "runtime/timer.h"

#include "common/log.h"
#include "common/process.h"
#include "runtime/timer_steps.h"

namespace {

// The client's process, when the init data names it, is looked at every
// 10 seconds.
const int CLIENT_PROCESS_CHECK_TICKS = 10 * TICKS_PER_SECOND;

// True when the client is gone: its process (when the init data names it)
// has ended, looked at every 10 seconds; else 30 seconds have passed
// without a heartbeat.
bool client_is_lost(TIMER_STATE& timer) {
    RUNTIME& rt = timer.runtime;
    int pid = rt.config.init_data.client_pid;
    if (pid) {
        if (timer.ticks % CLIENT_PROCESS_CHECK_TICKS != 0 || runtime_process_exists(pid)) return false;
        log_line("NOXTA client no longer exists - exiting\n");
        set_status_flag(rt.shared.origins.client_process_gone, 1);
        return true;
    }
    if (timer.ticks <= timer.heartbeat_deadline) return false;
    log_line("No heartbeat from client for 30 sec - exiting\n");
    set_status_flag(rt.shared.origins.client_process_gone, 0);
    return true;
}

// The timer's own status report; last_cpu_time records what it carries.
// Without channels there is nothing to send (true).
bool send_timer_report(RUNTIME& rt, CLIENT_SHMEM* channels) {
    double current, checkpoint;
    timer_status_cpu_times(rt, current, checkpoint);
    rt.shared.last_cpu_time = current;
    return !channels || send_timer_status(rt, *channels, current, checkpoint);
}

void handle_client_loss(RUNTIME& rt) {
    log_line("timer handler: client dead, exiting\n");
    if (rt.config.options.act_on_control) {
        if (status_flag(rt.shared.status.suspended_by_client)) rt.suspend_application_threads(true);
        rt.end_process(0);
    }
    set_status_flag(rt.shared.status.client_lost, 1);
    rt.announce_request();
}

void read_channels(TIMER_STATE& timer, CLIENT_SHMEM& channels) {
    const RUNTIME_OPTIONS& options = timer.runtime.config.options;
    if (options.watch_heartbeat) handle_heartbeat_channel(timer, channels);
    if (options.trickle_down_enabled) handle_trickle_down_channel(timer.runtime, channels);
    if (options.handle_control_messages) handle_control_channel(timer.runtime, channels);
}

// The duties of every tenth tick.
void once_a_second(TIMER_STATE& timer, CLIENT_SHMEM* channels) {
    RUNTIME& rt = timer.runtime;
    RUNTIME_SHARED& shared = rt.shared;
    const RUNTIME_OPTIONS& options = rt.config.options;
    if (!shared.time_to_checkpoint && --shared.checkpoint_countdown <= 0) shared.time_to_checkpoint = true;
    if (shared.critical_section_depth == 0 && options.watch_heartbeat && client_is_lost(timer)) {
        handle_client_loss(rt);
    }
    if (options.timer_sends_status && !status_flag(shared.status.suspended_by_client)) {
        send_timer_report(rt, channels);
    }
    if (options.trickle_up_enabled && channels) send_trickle_notices(rt, *channels);
    void (*callback)() = shared.timer_callback;
    if (callback) callback();
    if (channels) send_graphics_offers(rt, *channels);
}

}  // namespace

void timer_tick(TIMER_STATE& timer, CLIENT_SHMEM* channels) {
    RUNTIME_SHARED& shared = timer.runtime.shared;
    if (shared.finished) return;
    if (shared.finishing) {
        // The last report has no later one to make up for it: while the
        // client has not yet taken the report before it, try again at the
        // next tick (finish ends the pause in any case).
        if (send_timer_report(timer.runtime, channels)) shared.finished = true;
        return;
    }
    timer.ticks++;
    if (!status_flag(shared.status.suspended_by_client)) shared.elapsed_ticks++;
    if (channels) read_channels(timer, *channels);
    if (timer.ticks % TICKS_PER_SECOND == 0) once_a_second(timer, channels);
}

void run_timer(RUNTIME& rt) {
    rt.shared.timer_thread_id = current_thread_id();
    TIMER_STATE timer(rt);
    for (;;) {
        noxta_sleep_for(TICK_SECONDS);
        timer_tick(timer, rt.config.shmem);
        if (!status_flag(rt.shared.status.suspended_by_client)) rt.shared.running_ticks++;
    }
}

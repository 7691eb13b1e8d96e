// The timer thread's loop and its tick.
#include "runtime/timer_private.h"

#include "common/log.h"
#include "common/process.h"
#include "link/wrapper_log_lines.h"
#include "runtime/timer_steps_private.h"

namespace {

// The client's process, when the init data names it, is looked at every
// 10 seconds.
const int CLIENT_PROCESS_CHECK_TICKS = 10 * TICKS_PER_SECOND;
// How early a wake may come and still count its ticks.
const double EARLY_WAKE_SECONDS = 0.002;

// True when the client is gone: its process (when the init data names it)
// has ended, looked at every 10 seconds; else 30 seconds have passed
// without a heartbeat.
bool client_is_lost(TIMER_STATE& timer) {
    RUNTIME& rt = timer.runtime;
    int pid = rt.config.init_data.client_pid;
    if (pid) {
        if (timer.ticks % CLIENT_PROCESS_CHECK_TICKS != 0 || process_state((uint32_t)pid) != PROCESS_GONE) return false;
        log_line(CLIENT_GONE_LINE);
        set_status_flag(rt.shared.origins.client_process_gone, 1);
        return true;
    }
    if (timer.ticks <= timer.heartbeat_deadline) return false;
    log_line(NO_HEARTBEAT_LINE);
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

// What every tick and every wake between ticks begins with: nothing once
// finished; while finishing, the last report (tried again while the client
// has not taken the one before it: it has no later one to make up for it;
// finish ends the pause in any case). True when that is all.
bool finish_step(TIMER_STATE& timer, CLIENT_SHMEM* channels) {
    RUNTIME_SHARED& shared = timer.runtime.shared;
    if (shared.finished) return true;
    if (!shared.finishing) return false;
    if (send_timer_report(timer.runtime, channels)) shared.finished = true;
    return true;
}

void count_tick(TIMER_STATE& timer) {
    timer.ticks++;
    if (!status_flag(timer.runtime.shared.status.suspended_by_client)) timer.runtime.shared.elapsed_ticks++;
}

}  // namespace

void timer_tick(TIMER_STATE& timer, CLIENT_SHMEM* channels) {
    if (finish_step(timer, channels)) return;
    count_tick(timer);
    if (channels) read_channels(timer, *channels);
    if (timer.ticks % TICKS_PER_SECOND == 0) once_a_second(timer, channels);
}

void timer_quiet_tick(TIMER_STATE& timer) {
    const RUNTIME_SHARED& shared = timer.runtime.shared;
    if (shared.finished || shared.finishing) return;
    count_tick(timer);
}

void timer_between_ticks(TIMER_STATE& timer, CLIENT_SHMEM* channels) {
    if (finish_step(timer, channels)) return;
    if (channels) read_channels(timer, *channels);
}

TIMER_SCHEDULE TIMER_SCHEDULE::for_config(const RUNTIME_CONFIG& config, double now) {
    TIMER_SCHEDULE schedule;
    bool every_tick = config.shmem && !config.segment.bell;
    schedule.period = every_tick ? TICK_SECONDS : 1.0;
    schedule.ticks_per_wake = every_tick ? 1 : TICKS_PER_SECOND;
    schedule.next_at = now + schedule.period;
    return schedule;
}

double TIMER_SCHEDULE::wait_seconds(double now, bool last_report_waits) const {
    double seconds = next_at - now;
    if (last_report_waits && seconds > LAST_REPORT_RETRY_SECONDS) seconds = LAST_REPORT_RETRY_SECONDS;
    return seconds > 0 ? seconds : 0;
}

int TIMER_SCHEDULE::ticks_due(double now) {
    if (now + EARLY_WAKE_SECONDS < next_at) return 0;
    next_at += period;
    if (next_at <= now) next_at = now + period;
    return ticks_per_wake;
}

int timer_wake(TIMER_STATE& timer, TIMER_SCHEDULE& schedule, uint32_t& seen) {
    RUNTIME& rt = timer.runtime;
    bool last_report_waits = rt.shared.finishing && !rt.shared.finished;
    rt.alarm.wait(seen, schedule.wait_seconds(monotonic_seconds(), last_report_waits));
    seen = rt.alarm.rings();
    CLIENT_SHMEM* channels = rt.config.shmem;
    int due = schedule.ticks_due(monotonic_seconds());
    if (due == 0) timer_between_ticks(timer, channels);
    for (int i = 1; i <= due; i++) {
        if (i < due) {
            timer_quiet_tick(timer);
        } else {
            timer_tick(timer, channels);
        }
        if (!status_flag(rt.shared.status.suspended_by_client)) rt.shared.running_ticks++;
    }
    return due;
}

void run_timer(RUNTIME& rt) {
    rt.shared.timer_thread_id = current_thread_id();
    TIMER_STATE timer(rt);
    TIMER_SCHEDULE schedule = TIMER_SCHEDULE::for_config(rt.config, monotonic_seconds());
    uint32_t seen = rt.alarm.rings();
    // What the client put before the timer started is taken now, not at
    // the first second.
    timer_between_ticks(timer, rt.config.shmem);
    for (;;) timer_wake(timer, schedule, seen);
}

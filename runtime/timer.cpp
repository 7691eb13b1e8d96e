// The timer thread's loop and its tick.
#include "runtime/timer.h"

#include <cerrno>
#include <cstdio>

#include "common/process.h"
#include "runtime/log_prefix.h"
#include "runtime/runtime_state.h"

namespace {

const double TICK_SECONDS = 0.1;

void timer_thread_body() {
    runtime_state.timer_thread_id = current_thread_id();
    for (;;) {
        noxta_sleep_for(TICK_SECONDS);
        timer_handler();
        if (!status_flag(runtime_state.status.suspended_by_client)) runtime_state.running_ticks++;
    }
}

}  // namespace

void timer_handler() {}

int start_timer_thread() {
    RUNTIME_STATE& rs = runtime_state;
    rs.main_thread = runtime_current_thread();
    uint32_t id = 0;
    int error = runtime_start_thread(timer_thread_body, id);
    if (error) {
        char prefix[256];
        fprintf(stderr, "%s start_timer_thread(): CreateThread() failed, errno %d\n",
                noxta_log_prefix(prefix, sizeof(prefix)), error);
        return error;
    }
    if (id) rs.timer_thread_id = id;
    if (!rs.options.keep_normal_priority) runtime_lower_thread_priority(rs.main_thread);
    return 0;
}

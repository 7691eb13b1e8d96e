// The stop and terminal signals as requests: a handler stores a flag (a
// lock-free store of one 32-bit field) and raises the request event (one
// write), and the application acts on it when it next reads its status.
#include <atomic>
#include <csignal>
#include <cstring>

#include "common/signal_names.h"
#include "runtime/control.h"
#include "runtime/runtime_state_private.h"

namespace {

// The runtime the handlers record into: the last one that installed them.
std::atomic<RUNTIME*> recording_runtime{nullptr};

void record_signal(int signal_number) {
    RUNTIME* rt = recording_runtime.load();
    if (!rt) return;
    RUNTIME_STATUS& status = rt->shared.status;
    REQUEST_ORIGINS& origins = rt->shared.origins;
    switch (signal_number) {
        case SIGTSTP:
        case SIGCONT:
            set_status_flag(origins.suspend_signal, signal_number);
            set_status_flag(status.suspended_by_client, signal_number == SIGTSTP ? 1 : 0);
            break;
        default:
            // The first request to quit names its cause.
            if (!status_flag(status.quit_received)) set_status_flag(origins.quit_signal, signal_number);
            set_status_flag(status.quit_received, 1);
            break;
    }
    rt->announce_request();
}

}  // namespace

void RUNTIME::record_signal_requests() {
    recording_runtime = this;
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = record_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGTSTP, SIGCONT}) sigaction(s, &sa, nullptr);
}

const char* noxta_request_signal_name(int signal_number) {
    const char* name = signal_name(signal_number);
    return name[0] ? name : "signal";
}

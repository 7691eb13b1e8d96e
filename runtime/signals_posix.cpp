// The stop and terminal signals as requests: a handler stores a flag (a
// lock-free store of one 32-bit field) and raises the request event (one
// write), and the application acts on it when it next reads its status.
#include <csignal>
#include <cstring>

#include "runtime/control.h"
#include "runtime/runtime_state.h"

namespace {

void record_signal(int signal_number) {
    RUNTIME_STATUS& status = runtime_state.status;
    switch (signal_number) {
        case SIGTSTP:
            set_status_flag(status.suspended_by_client, 1);
            break;
        case SIGCONT:
            set_status_flag(status.suspended_by_client, 0);
            break;
        default:
            set_status_flag(status.quit_received, 1);
            break;
    }
    announce_request();
}

}  // namespace

void noxta_record_signal_requests() {
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = record_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGTSTP, SIGCONT}) sigaction(s, &sa, nullptr);
}

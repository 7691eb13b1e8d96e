#include "runtime/control.h"

#include "runtime/runtime_state.h"

int noxta_read_status(RUNTIME_STATUS& out) {
    const RUNTIME_STATUS& s = runtime_state.status;
    out.client_lost = status_flag(s.client_lost);
    out.suspended_by_client = status_flag(s.suspended_by_client);
    out.quit_received = status_flag(s.quit_received);
    out.reread_received = status_flag(s.reread_received);
    out.abort_received = status_flag(s.abort_received);
    out.wss = status_value(s.wss);
    out.max_wss = status_value(s.max_wss);
    out.suspend_network = status_flag(s.suspend_network);
    return 0;
}

// The client's requests: the heartbeat and control channels, the status the
// application reads, the application's threads suspended and resumed, and
// what the application hands to the client through the graphics channel.
#include "runtime/control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/strings.h"
#include "common/xml.h"
#include "diagnostics/diagnostics.h"
#include "link/exit_status.h"
#include "runtime/finish.h"
#include "runtime/runtime_state_private.h"
#include "runtime/timer_steps.h"

namespace {

const int HEARTBEAT_TICKS = 300;

bool holds(const char* message, const char* item) { return strstr(message, item) != nullptr; }

// line_double, when a number follows the tag at all: a text that is not a
// number leaves the field as it was.
bool number_after(const char* message, const char* tag, double& value) {
    const char* p = strstr(message, tag);
    if (!p) return false;
    p += strlen(tag);
    char* end = nullptr;
    strtod(p, &end);
    return end != p && line_double(message, tag, value);
}

void apply_suspend() {
    RUNTIME_STATE& rs = runtime_state;
    set_status_flag(rs.origins.suspend_signal, 0);
    if (!rs.options.act_on_control) {
        set_status_flag(rs.status.suspended_by_client, 1);
        return;
    }
    // At most once: Win32 counts suspensions, and one resume must undo them.
    if (status_flag(rs.status.suspended_by_client)) return;
    if (rs.critical_section_depth > 0) {
        rs.suspend_pending = true;
        return;
    }
    set_status_flag(rs.status.suspended_by_client, 1);
    rs.suspend_pending = false;
    suspend_application_threads(false);
}

void apply_resume() {
    RUNTIME_STATE& rs = runtime_state;
    set_status_flag(rs.origins.suspend_signal, 0);
    if (rs.options.act_on_control) {
        if (status_flag(rs.status.suspended_by_client)) {
            suspend_application_threads(true);
        } else if (rs.suspend_pending) {
            rs.suspend_pending = false;
        }
    }
    set_status_flag(rs.status.suspended_by_client, 0);
}

// The flags of a request, to tell whether a control message changed any.
struct REQUEST_FLAGS {
    int32_t suspended, quit, abort, reread;
    bool operator!=(const REQUEST_FLAGS& o) const {
        return suspended != o.suspended || quit != o.quit || abort != o.abort || reread != o.reread;
    }
};

REQUEST_FLAGS request_flags() {
    const RUNTIME_STATUS& s = runtime_state.status;
    return {status_flag(s.suspended_by_client), status_flag(s.quit_received), status_flag(s.abort_received),
            status_flag(s.reread_received)};
}

void resume_if_suspended() {
    if (status_flag(runtime_state.status.suspended_by_client)) suspend_application_threads(true);
}

// Copies text into field (256 bytes) under the mutex and raises pending.
void offer(char* field, std::atomic<bool>& pending, const char* text) {
    if (runtime_state.standalone) return;
    runtime_mutex_lock(runtime_state.mutex);
    copy_truncated(field, text, 256);
    runtime_mutex_unlock(runtime_state.mutex);
    pending = true;
}

// Puts format around field on the graphics channel when it is pending and
// the channel is empty; true when it went out.
bool send_offer(const char* format, const char* field, std::atomic<bool>& pending) {
    CLIENT_SHMEM* shm = runtime_state.shmem;
    if (!pending || shm->graphics.is_full()) return false;
    char message[512];
    runtime_mutex_lock(runtime_state.mutex);
    snprintf(message, sizeof(message), format, field);
    runtime_mutex_unlock(runtime_state.mutex);
    shm->graphics.put(message);
    pending = false;
    return true;
}

}  // namespace

int noxta_read_request_origins(REQUEST_ORIGINS& out) {
    const REQUEST_ORIGINS& o = runtime_state.origins;
    out.suspend_signal = status_flag(o.suspend_signal);
    out.quit_signal = status_flag(o.quit_signal);
    out.client_process_gone = status_flag(o.client_process_gone);
    return 0;
}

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

void handle_heartbeat_channel() {
    RUNTIME_STATE& rs = runtime_state;
    char message[MESSAGE_CHANNEL_SIZE];
    if (!rs.shmem->heartbeat.take(message)) return;
    set_status_flag(rs.status.suspend_network, 0);
    if (holds(message, "<heartbeat/>")) rs.heartbeat_deadline = rs.ticks + HEARTBEAT_TICKS;
    double value;
    if (number_after(message, "<wss>", value)) set_status_value(rs.status.wss, value);
    if (number_after(message, "<max_wss>", value)) set_status_value(rs.status.max_wss, value);
    bool suspend_network;
    if (line_bool(message, "suspend_network", suspend_network)) {
        set_status_flag(rs.status.suspend_network, suspend_network ? 1 : 0);
    }
}

void handle_control_channel() {
    RUNTIME_STATE& rs = runtime_state;
    char message[MESSAGE_CHANNEL_SIZE];
    if (!rs.shmem->control.take(message)) return;
    runtime_mutex_lock(rs.mutex);
    REQUEST_FLAGS before = request_flags();
    if (holds(message, "<suspend/>")) apply_suspend();
    if (holds(message, "<resume/>")) apply_resume();
    bool act_now = rs.options.act_on_control && rs.critical_section_depth == 0;
    if (status_flag(rs.status.quit_received) || holds(message, "<quit/>")) {
        if (!status_flag(rs.status.quit_received)) set_status_flag(rs.origins.quit_signal, 0);
        set_status_flag(rs.status.quit_received, 1);
        if (act_now) {
            resume_if_suspended();
            noxta_end_process(0);
        }
    }
    if (status_flag(rs.status.abort_received) || holds(message, "<abort/>")) {
        set_status_flag(rs.status.abort_received, 1);
        if (act_now) {
            // The crash report, seeing the mark, ends the process itself.
            diagnostics_mark_aborted();
            runtime_debug_break();
            runtime_mutex_unlock(rs.mutex);
            resume_if_suspended();
            noxta_end_process(EXIT_STATUS_ABORTED);
        }
    }
    if (holds(message, "<reread_app_info/>")) set_status_flag(rs.status.reread_received, 1);
    if (holds(message, "<network_available/>")) rs.network_available = true;
    if (request_flags() != before) announce_request();
    runtime_mutex_unlock(rs.mutex);
}

void suspend_application_threads(bool resume) {
    RUNTIME_STATE& rs = runtime_state;
    if (rs.options.suspend_all_threads) {
        runtime_pause_own_threads(rs.timer_thread_id, resume);
    } else if (resume) {
        runtime_resume_thread(rs.main_thread);
    } else {
        runtime_suspend_thread(rs.main_thread);
    }
}

const WAKE_EVENT& noxta_request_event() { return runtime_state.request_event; }

void noxta_set_timer_callback(void (*callback)()) { runtime_state.timer_callback = callback; }

void noxta_offer_graphics_url(const char* url) {
    offer(runtime_state.web_graphics_url, runtime_state.web_graphics_url_pending, url);
}

void noxta_offer_desktop_addr(const char* addr) {
    offer(runtime_state.remote_desktop_addr, runtime_state.remote_desktop_addr_pending, addr);
}

void send_graphics_offers() {
    RUNTIME_STATE& rs = runtime_state;
    if (!rs.shmem) return;
    send_offer("<web_graphics_url>%s</web_graphics_url>", rs.web_graphics_url, rs.web_graphics_url_pending);
    send_offer("<remote_desktop_addr>%s</remote_desktop_addr>", rs.remote_desktop_addr,
               rs.remote_desktop_addr_pending);
}

void noxta_mutex_create() { runtime_state.mutex = runtime_mutex_create(); }
void noxta_mutex_lock() { runtime_mutex_lock(runtime_state.mutex); }
void noxta_mutex_unlock() { runtime_mutex_unlock(runtime_state.mutex); }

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
#include "link/control_messages.h"
#include "link/exit_status.h"
#include "runtime/timer_private.h"
#include "runtime/timer_steps_private.h"

namespace {

// A plain substring test, so one message can carry several requests and each is found wherever it
// stands.
bool holds(const char* message, const char* item) { return strstr(message, item) != nullptr; }

// line_double, when a number follows the tag at all: a text that is not a
// number leaves the field as it was.
bool number_after(const char* message, const char* tag, double& value) {
    const char* p = strstr(message, tag);
    if (!p) return false;
    p += strlen(tag);
    char* end = nullptr;
    strtod(p, &end);
    // If strtod consumed nothing, end still equals p and line_double is not called, which keeps
    // the caller's earlier value.
    return end != p && line_double(message, tag, value);
}

// Runs on the control channel's path with the mutex held. Without act_on_control it only records
// the request and leaves the stopping to the application.
void apply_suspend(RUNTIME& rt) {
    RUNTIME_SHARED& shared = rt.shared;
    set_status_flag(shared.origins.suspend_signal, 0);
    if (!rt.config.options.act_on_control) {
        set_status_flag(shared.status.suspended_by_client, 1);
        return;
    }
    // At most once: Win32 counts suspensions, and one resume must undo them.
    if (status_flag(shared.status.suspended_by_client)) return;
    // Inside a critical section the threads keep running and only suspend_pending is set.
    // suspended_by_client stays as it was, so the status does not yet report a suspension.
    if (shared.critical_section_depth > 0) {
        shared.suspend_pending = true;
        return;
    }
    set_status_flag(shared.status.suspended_by_client, 1);
    shared.suspend_pending = false;
    rt.suspend_application_threads(false);
}

// Undoes whichever state apply_suspend left: stopped threads are resumed, while a suspension still
// pending is just cancelled, since no thread was stopped for it. Without act_on_control only the
// flag is cleared.
void apply_resume(RUNTIME& rt) {
    RUNTIME_SHARED& shared = rt.shared;
    set_status_flag(shared.origins.suspend_signal, 0);
    if (rt.config.options.act_on_control) {
        if (status_flag(shared.status.suspended_by_client)) {
            rt.suspend_application_threads(true);
        } else if (shared.suspend_pending) {
            shared.suspend_pending = false;
        }
    }
    set_status_flag(shared.status.suspended_by_client, 0);
}

// The flags of a request, to tell whether a control message changed any.
struct REQUEST_FLAGS {
    int32_t suspended, quit, abort, reread;
    bool operator!=(const REQUEST_FLAGS& o) const {
        return suspended != o.suspended || quit != o.quit || abort != o.abort || reread != o.reread;
    }
};

REQUEST_FLAGS request_flags(const RUNTIME_STATUS& s) {
    return {status_flag(s.suspended_by_client), status_flag(s.quit_received), status_flag(s.abort_received),
            status_flag(s.reread_received)};
}

// Leaves suspended_by_client set, so it suits only the paths that end the process straight
// afterwards; a second call would resume again.
void resume_if_suspended(RUNTIME& rt) {
    if (status_flag(rt.shared.status.suspended_by_client)) rt.suspend_application_threads(true);
}

// Copies text into field (256 bytes) under the mutex and raises pending.
void offer(RUNTIME& rt, char* field, std::atomic<bool>& pending, const char* text) {
    if (rt.config.standalone) return;
    rt.mutex_lock();
    copy_truncated(field, text, 256);
    rt.mutex_unlock();
    // Raised only after the copy is complete, so a sender that sees it finds the whole text.
    pending = true;
}

// Puts format around field on the graphics channel when it is pending and
// the channel is empty; true when it went out.
bool send_offer(RUNTIME& rt, MESSAGE_CHANNEL& graphics, const char* format, const char* field,
                std::atomic<bool>& pending) {
    // A full channel leaves pending set, so the offer is tried again on the next call.
    if (!pending || graphics.is_full()) return false;
    // The longer format has 43 characters around the text; with at most 255 from the field that
    // makes 298, which fits with its terminator.
    char message[512];
    rt.mutex_lock();
    snprintf(message, sizeof(message), format, field);
    rt.mutex_unlock();
    graphics.put(message);
    pending = false;
    return true;
}

}  // namespace

void RUNTIME::read_request_origins(REQUEST_ORIGINS& out) const {
    const REQUEST_ORIGINS& o = shared.origins;
    out.suspend_signal = status_flag(o.suspend_signal);
    out.quit_signal = status_flag(o.quit_signal);
    out.client_process_gone = status_flag(o.client_process_gone);
}

// Takes no lock: each field is read whole, but two fields may stem from different moments, such as
// a new wss beside an older max_wss.
void RUNTIME::read_status(RUNTIME_STATUS& out) const {
    const RUNTIME_STATUS& s = shared.status;
    out.client_lost = status_flag(s.client_lost);
    out.suspended_by_client = status_flag(s.suspended_by_client);
    out.quit_received = status_flag(s.quit_received);
    out.reread_received = status_flag(s.reread_received);
    out.abort_received = status_flag(s.abort_received);
    out.wss = status_value(s.wss);
    out.max_wss = status_value(s.max_wss);
    out.suspend_network = status_flag(s.suspend_network);
}

void handle_heartbeat_channel(TIMER_STATE& timer, CLIENT_SHMEM& channels) {
    RUNTIME_STATUS& status = timer.runtime.shared.status;
    char message[MESSAGE_CHANNEL_SIZE];
    if (!channels.heartbeat.take(message)) return;
    // Cleared for every message taken, so a heartbeat without the element ends an earlier network
    // suspension. wss and max_wss differ: without their tags they keep their last values.
    set_status_flag(status.suspend_network, 0);
    // Only the heartbeat text itself moves the deadline; a message with nothing but memory figures
    // does not.
    if (holds(message, HEARTBEAT_MESSAGE)) timer.heartbeat_deadline = timer.ticks + HEARTBEAT_TIMEOUT_TICKS;
    double value;
    if (number_after(message, WSS_TAG, value)) set_status_value(status.wss, value);
    if (number_after(message, MAX_WSS_TAG, value)) set_status_value(status.max_wss, value);
    bool suspend_network;
    if (line_bool(message, SUSPEND_NETWORK_ELEMENT, suspend_network)) {
        set_status_flag(status.suspend_network, suspend_network ? 1 : 0);
    }
}

void handle_control_channel(RUNTIME& rt, CLIENT_SHMEM& channels) {
    RUNTIME_SHARED& shared = rt.shared;
    RUNTIME_STATUS& status = shared.status;
    char message[MESSAGE_CHANNEL_SIZE];
    if (!channels.control.take(message)) return;
    rt.mutex_lock();
    // Taken before any request is applied, for the comparison at the end that decides whether to
    // wake the application.
    REQUEST_FLAGS before = request_flags(status);
    // Suspend is handled before resume, so a message holding both ends up resumed.
    if (holds(message, SUSPEND_MESSAGE)) apply_suspend(rt);
    if (holds(message, RESUME_MESSAGE)) apply_resume(rt);
    bool act_now = rt.config.options.act_on_control && shared.critical_section_depth == 0;
    // The recorded flag counts as well as the message. A quit that arrives in a critical section
    // is only noted, and the next control message of any kind taken outside one carries it out.
    if (status_flag(status.quit_received) || holds(message, QUIT_MESSAGE)) {
        // The origin is written only while the flag is still clear, so a client's quit after a
        // recorded signal does not replace that signal's number.
        if (!status_flag(status.quit_received)) set_status_flag(shared.origins.quit_signal, 0);
        set_status_flag(status.quit_received, 1);
        if (act_now) {
            resume_if_suspended(rt);
            // Does not return, so when a message holds both quit and abort and the runtime may
            // act, quit wins and the process ends with status 0.
            rt.end_process(0);
        }
    }
    if (status_flag(status.abort_received) || holds(message, ABORT_MESSAGE)) {
        set_status_flag(status.abort_received, 1);
        if (act_now) {
            // The crash report, seeing the mark, ends the process itself.
            diagnostics_mark_aborted();
            // The mark must already be set when this break is raised. The lines below it matter
            // only if the break returns.
            runtime_debug_break();
            rt.mutex_unlock();
            resume_if_suspended(rt);
            rt.end_process(EXIT_STATUS_ABORTED);
        }
    }
    if (holds(message, REREAD_APP_INFO_MESSAGE)) set_status_flag(status.reread_received, 1);
    if (holds(message, NETWORK_AVAILABLE_MESSAGE)) shared.network_available = true;
    // A repeated request changes no flag and wakes nobody. The same holds for a suspend left
    // pending and for the network notice, neither of which is among the compared flags.
    if (request_flags(status) != before) rt.announce_request();
    rt.mutex_unlock();
}

// False stops threads and true restarts them. The timer thread is passed as the exception because
// it handles the resume message; stopped itself, it could never restart the others.
void RUNTIME::suspend_application_threads(bool resume) const {
    if (config.options.suspend_all_threads) {
        runtime_pause_own_threads(shared.timer_thread_id, resume);
    } else if (resume) {
        runtime_resume_thread(config.main_thread);
    } else {
        runtime_suspend_thread(config.main_thread);
    }
}

void RUNTIME::set_timer_callback(void (*callback)()) { shared.timer_callback = callback; }

// A second offer made before the first was sent overwrites it, so the client sees only the newer
// text.
void RUNTIME::offer_graphics_url(const char* url) {
    offer(*this, shared.web_graphics_url, shared.web_graphics_url_pending, url);
}

void RUNTIME::offer_desktop_addr(const char* addr) {
    offer(*this, shared.remote_desktop_addr, shared.remote_desktop_addr_pending, addr);
}

// The URL goes first. If it fills the channel, the address stays pending until a later call finds
// the channel empty.
void send_graphics_offers(RUNTIME& rt, CLIENT_SHMEM& channels) {
    RUNTIME_SHARED& shared = rt.shared;
    send_offer(rt, channels.graphics, "<web_graphics_url>%s</web_graphics_url>", shared.web_graphics_url,
               shared.web_graphics_url_pending);
    send_offer(rt, channels.graphics, "<remote_desktop_addr>%s</remote_desktop_addr>", shared.remote_desktop_addr,
               shared.remote_desktop_addr_pending);
}

// Must not run while a thread holds the mutex, as that thread's unlock would then go to the new
// handle.
void RUNTIME::mutex_create() { mutex = runtime_mutex_create(); }
void RUNTIME::mutex_lock() const { runtime_mutex_lock(mutex); }
void RUNTIME::mutex_unlock() const { runtime_mutex_unlock(mutex); }

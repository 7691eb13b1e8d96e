// The client's requests as the application reads them, and the small
// operations of the timer thread's control side: the timer callback, the
// graphics URL and desktop address for the client, the runtime's mutex, and
// (POSIX) the stop and terminal signals recorded as requests.
#pragma once

#include <cstdint>

#include "common/wake_event.h"

struct RUNTIME_STATUS {
    int32_t client_lost;          // the client is gone (when the runtime does not act itself)
    int32_t suspended_by_client;  // set by "<suspend/>", cleared by "<resume/>"
    int32_t quit_received;
    int32_t reread_received;
    int32_t abort_received;
    double wss;      // from the heartbeat's "<wss>"
    double max_wss;  // from the heartbeat's "<max_wss>"
    int32_t suspend_network;
};

// Copies the current flags and values into status, each field whole, without
// waiting for the timer thread; 0. Any thread may call it.
int noxta_read_status(RUNTIME_STATUS& status);

// Where the requests of RUNTIME_STATUS came from, for an application that
// says so in its log. A signal field is 0 for the client's message, else the
// number of the signal the runtime recorded (POSIX).
struct REQUEST_ORIGINS {
    int32_t suspend_signal;       // the last change of suspended_by_client
    int32_t quit_signal;          // what first set quit_received
    int32_t client_process_gone;  // client_lost: 1 the client's process ended, 0 no heartbeat for 30 s
};
// Copies them, each field whole, as noxta_read_status does; 0. A field is
// written before the flag it explains, so a flag read after it is explained.
int noxta_read_request_origins(REQUEST_ORIGINS& origins);

// The event the runtime raises each time it records a request in the
// status: a suspend, resume, quit, abort or reread from the client, a lost
// client, or (POSIX) a stop or terminal signal. An application that waits on
// it (wait_for_end_or_wake) and then reads its status acts on a request at
// once instead of at its next poll. Made by start-up; not open before it or
// when the system refused one (a wait then ends only by its other causes).
const WAKE_EVENT& noxta_request_event();

// The function the timer thread calls once a second (null: none); replaces
// an earlier one.
void noxta_set_timer_callback(void (*callback)());

// Hands a URL of the application's graphics, or the address of a remote
// desktop, to the client (cut to 255 characters). The timer sends it on the
// graphics channel as soon as that is empty; nothing in standalone mode.
void noxta_offer_graphics_url(const char* url);
void noxta_offer_desktop_addr(const char* addr);

// The runtime's mutex, which the timer holds while it acts on a control
// message: make it anew (the old handle is dropped), wait for it without
// time-out, release it.
void noxta_mutex_create();
void noxta_mutex_lock();
void noxta_mutex_unlock();

// POSIX: SIGTERM, SIGINT and SIGHUP set quit_received, SIGTSTP sets and
// SIGCONT clears suspended_by_client, as the client's messages would, for an
// application that acts on RUNTIME_STATUS itself (the handlers only store a
// flag). SIGTSTP then no longer stops the process. Win32: nothing to do.
void noxta_record_signal_requests();
// The name of a signal that noxta_record_signal_requests records, such as
// "SIGTERM"; "signal" for any other number (Win32: always).
const char* noxta_request_signal_name(int signal_number);

// Waits that wake on events: an event that one thread (or, on POSIX, a
// signal handler) raises to wake another, and the one wait with a deadline
// through which a supervisor waits for a child's end and for that event
// together, instead of sleeping through either.
#pragma once

#include <cstdint>

#include "common/platform.h"

struct WAKE_EVENT {
    // Win32: an auto-reset event; POSIX: an eventfd, non-blocking and
    // close-on-exec. Invalid until open succeeds.
    PLATFORM_HANDLE handle = PLATFORM_INVALID_HANDLE;

    // Makes the event, not raised. False when the system refuses; the
    // event then stays closed.
    bool open();
    bool is_open() const;
    // Raises it, so that the wait in progress or the next one returns. Any
    // thread may call it, and on POSIX a signal handler too (one write;
    // errno is kept). Nothing when the event is not open.
    void raise() const;
    // Closes it; the owner calls this once no thread can raise it any more.
    void close();
};

// Why a wait returned.
enum WAKE_REASON { WAKE_DEADLINE, WAKE_PROCESS_ENDED, WAKE_EVENT_RAISED };

// Waits until the process behind process_end has ended, event is raised, or
// seconds have passed, whichever comes first (wait_milliseconds of it, so
// a deadline never comes early; 0 or less only looks). process_end:
// a handle from open_process_end_handle, or Win32 any process handle with
// SYNCHRONIZE; PLATFORM_INVALID_HANDLE waits for the event alone, and an
// event that is not open is passed over. A raised event is taken by the
// wait that sees it. When both have happened the process's end is reported
// (a Win32 event then stays raised for the next wait). POSIX: a signal
// caught meanwhile also ends the wait, as WAKE_EVENT_RAISED, since its
// handler may have recorded a request. The caller looks at everything the
// wait stands for after each return.
WAKE_REASON wait_for_end_or_wake(PLATFORM_HANDLE process_end, const WAKE_EVENT& event, double seconds);

// wait_for_end_or_wake over a set that the system keeps between waits, for
// a supervisor that waits once a second on the same handles: POSIX an epoll
// set, so that a wait is one call that neither registers nor looks at each
// handle anew (poll does both, twice, at every wait); Win32 nothing kept.
// The set follows the handles each wait is given. A handle is known by its
// number: one closed while watched (its watch then goes with it) is given
// as PLATFORM_INVALID_HANDLE at least once before a new one of the same
// number. One thread uses a waiter; move-only, it closes its set when it goes.
struct WAKE_WAITER {
    PLATFORM_HANDLE set = PLATFORM_INVALID_HANDLE;  // POSIX: the epoll set; invalid until the first wait
    PLATFORM_HANDLE watched_end = PLATFORM_INVALID_HANDLE;
    PLATFORM_HANDLE watched_event = PLATFORM_INVALID_HANDLE;
    bool failed = false;  // the set could not be made or kept: each wait is a plain one

    WAKE_WAITER() = default;
    ~WAKE_WAITER() { close(); }
    WAKE_WAITER(WAKE_WAITER&& other);
    WAKE_WAITER& operator=(WAKE_WAITER&& other);
    WAKE_WAITER(const WAKE_WAITER&) = delete;
    WAKE_WAITER& operator=(const WAKE_WAITER&) = delete;

    // As wait_for_end_or_wake, with the same results and the same edge
    // cases; where the set cannot be made or changed, that very wait.
    WAKE_REASON wait(PLATFORM_HANDLE process_end, const WAKE_EVENT& event, double seconds);
    void close();
};

// A handle that becomes signalled (Win32) or readable (POSIX: a pidfd,
// close-on-exec) when process pid ends, for wait_for_end_or_wake; the
// caller owns and closes it (OWNED_HANDLE). PLATFORM_INVALID_HANDLE when the
// process is gone or the system offers none (Linux before 5.3): waits then
// end only by the event and the deadline, and the first such refusal of the
// process is logged (log_line). On POSIX pid must be a child of
// the caller that has not been reaped, so that the id is still its own.
PLATFORM_HANDLE open_process_end_handle(uint32_t pid);

// The whole milliseconds a wait of seconds lasts: its whole microseconds
// rounded up to milliseconds; 0 for 0 or less and for NaN; at most about 24
// days.
uint32_t wait_milliseconds(double seconds);

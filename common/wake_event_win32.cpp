// Wake events on Windows: an auto-reset event, waited on with
// WaitForMultipleObjects beside the process handle (a waiter keeps nothing).
#include "common/wake_event.h"

#include <windows.h>

bool WAKE_EVENT::open() {
    close();
    HANDLE h = CreateEventA(NULL, FALSE, FALSE, NULL);
    handle = h ? (PLATFORM_HANDLE)h : PLATFORM_INVALID_HANDLE;
    return h != NULL;
}

bool WAKE_EVENT::is_open() const { return handle != PLATFORM_INVALID_HANDLE && handle != NULL; }

void WAKE_EVENT::raise() const {
    if (is_open()) SetEvent((HANDLE)handle);
}

void WAKE_EVENT::close() {
    if (is_open()) CloseHandle((HANDLE)handle);
    handle = PLATFORM_INVALID_HANDLE;
}

WAKE_REASON wait_for_end_or_wake(PLATFORM_HANDLE process_end, const WAKE_EVENT& event, double seconds) {
    HANDLE handles[2];
    WAKE_REASON reasons[2];
    DWORD count = 0;
    if (process_end != PLATFORM_INVALID_HANDLE && process_end != NULL) {
        handles[count] = (HANDLE)process_end;
        reasons[count++] = WAKE_PROCESS_ENDED;
    }
    if (event.is_open()) {
        handles[count] = (HANDLE)event.handle;
        reasons[count++] = WAKE_EVENT_RAISED;
    }
    DWORD ms = wait_milliseconds(seconds);
    if (count == 0) {
        Sleep(ms);
        return WAKE_DEADLINE;
    }
    // The lowest index wins when several are signalled: the process first.
    DWORD result = WaitForMultipleObjects(count, handles, FALSE, ms);
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) return reasons[result - WAIT_OBJECT_0];
    if (result == WAIT_FAILED) Sleep(ms);  // a handle closed under us: keep the deadline
    return WAKE_DEADLINE;
}

// WaitForMultipleObjects sets nothing up that could be kept.
WAKE_REASON WAKE_WAITER::wait(PLATFORM_HANDLE process_end, const WAKE_EVENT& event, double seconds) {
    return wait_for_end_or_wake(process_end, event, seconds);
}

void WAKE_WAITER::close() {
    set = watched_end = watched_event = PLATFORM_INVALID_HANDLE;
    failed = false;
}

PLATFORM_HANDLE open_process_end_handle(uint32_t pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    return h ? (PLATFORM_HANDLE)h : PLATFORM_INVALID_HANDLE;
}

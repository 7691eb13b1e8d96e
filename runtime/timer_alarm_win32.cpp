// The timer's alarm on Windows: a wait on the alarm's own auto-reset event
// and, when the client rings, the segment's bell event.
#include <windows.h>

#include "common/wake_event.h"
#include "runtime/runtime_platform.h"

namespace {

bool valid(PLATFORM_HANDLE h) { return h != PLATFORM_INVALID_HANDLE && h != NULL; }

}  // namespace

bool TIMER_ALARM::open(const SHMEM_SEGMENT& segment) {
    bell_word = segment.bell ? &segment.bell->rings : nullptr;
    bell_event = segment.bell ? segment.bell_event : PLATFORM_INVALID_HANDLE;
    if (!valid(own_event)) {
        HANDLE h = CreateEventA(NULL, FALSE, FALSE, NULL);
        own_event = h ? (PLATFORM_HANDLE)h : PLATFORM_INVALID_HANDLE;
    }
    return valid(own_event);
}

bool TIMER_ALARM::is_open() const { return valid(own_event); }

void TIMER_ALARM::close() {
    if (valid(own_event)) CloseHandle((HANDLE)own_event);
    own_event = PLATFORM_INVALID_HANDLE;
    bell_event = PLATFORM_INVALID_HANDLE;
    bell_word = nullptr;
}

uint32_t TIMER_ALARM::rings() const { return __atomic_load_n(bell_word ? bell_word : &own_word, __ATOMIC_ACQUIRE); }

// The events keep a ring until a wait takes it, so seen is not needed.
bool TIMER_ALARM::wait(uint32_t, double seconds) {
    HANDLE handles[2];
    DWORD count = 0;
    if (valid(own_event)) handles[count++] = (HANDLE)own_event;
    if (valid(bell_event)) handles[count++] = (HANDLE)bell_event;
    DWORD ms = wait_milliseconds(seconds);
    if (count == 0) {
        Sleep(ms);
        return false;
    }
    DWORD result = WaitForMultipleObjects(count, handles, FALSE, ms);
    if (result < WAIT_OBJECT_0 + count) return true;
    if (result == WAIT_FAILED) Sleep(ms);  // a handle closed under us: keep the time
    return false;
}

// The bell's count is the client's to bump here: the event is the ring.
void TIMER_ALARM::ring() {
    if (valid(own_event)) SetEvent((HANDLE)own_event);
}

#include "common/wake_event.h"

#include <cmath>
#include <utility>

uint32_t wait_milliseconds(double seconds) {
    if (!(seconds > 0)) return 0;  // also NaN
    // Below INFINITE (0xFFFFFFFF) and within poll's int.
    if (seconds >= 2147483.0) return 2147483647u;
    // Whole microseconds first, so that the noise of the product (0.001 s
    // may come out a hair above 1 ms, in x87 precision) does not round up.
    long long us = std::llround(seconds * 1e6);
    return (uint32_t)((us + 999) / 1000);
}

WAKE_WAITER::WAKE_WAITER(WAKE_WAITER&& other) { *this = std::move(other); }

WAKE_WAITER& WAKE_WAITER::operator=(WAKE_WAITER&& other) {
    if (this == &other) return *this;
    close();
    set = other.set;
    watched_end = other.watched_end;
    watched_event = other.watched_event;
    failed = other.failed;
    other.set = other.watched_end = other.watched_event = PLATFORM_INVALID_HANDLE;
    other.failed = false;
    return *this;
}

#include "common/wake_event.h"

#include <cmath>

uint32_t wait_milliseconds(double seconds) {
    if (!(seconds > 0)) return 0;  // also NaN
    // Below INFINITE (0xFFFFFFFF) and within poll's int.
    if (seconds >= 2147483.0) return 2147483647u;
    // Whole microseconds first, so that the noise of the product (0.001 s
    // may come out a hair above 1 ms, in x87 precision) does not round up.
    long long us = std::llround(seconds * 1e6);
    return (uint32_t)((us + 999) / 1000);
}

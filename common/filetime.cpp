/*
 * Converts between 100 ns tick counts and seconds by shifting the epoch and scaling.
 */
#include "common/filetime.h"

namespace {
// Seconds from 1601-01-01 to 1970-01-01, and ticks in a second.
const int64_t UNIX_EPOCH_SECONDS = 11644473600LL;
const uint64_t TICKS_PER_SECOND = 10000000ULL;
}  // namespace

uint64_t filetime_ticks(uint32_t low, uint32_t high) { return ((uint64_t)high << 32) | low; }

double filetime_ticks_to_seconds(uint64_t ticks) { return (double)ticks * 1e-7 - (double)UNIX_EPOCH_SECONDS; }

int64_t filetime_ticks_to_unix_seconds(uint64_t ticks) {
    // Dividing before subtracting rounds down before 1970 too: half a second earlier gives
    // 11644473599 - 11644473600 = -1.
    return (int64_t)(ticks / TICKS_PER_SECOND) - UNIX_EPOCH_SECONDS;
}

uint64_t unix_seconds_to_filetime_ticks(int64_t seconds) {
    // A negative sum would wrap to a huge unsigned count.
    if (seconds < -UNIX_EPOCH_SECONDS) return 0;
    return (uint64_t)(seconds + UNIX_EPOCH_SECONDS) * TICKS_PER_SECOND;
}

double filetime_ticks_to_duration(uint64_t ticks) { return (double)ticks * 1e-7; }

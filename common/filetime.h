// Win32 FILETIME counts (100-nanosecond ticks; as times, since 1601-01-01
// UTC) as the rest of the system counts time. Platform-free, so that the one
// copy of each conversion is tested on every platform; the Win32 files pass
// the two halves of their FILETIME records.
#pragma once

#include <cstdint>

// The 64-bit count of a FILETIME's low and high halves.
uint64_t filetime_ticks(uint32_t low, uint32_t high);

// A time as seconds since 1970-01-01 UTC, with a fractional part.
double filetime_ticks_to_seconds(uint64_t ticks);

// A time as whole seconds since 1970-01-01 UTC (rounded down).
int64_t filetime_ticks_to_unix_seconds(uint64_t ticks);

// Whole seconds since 1970 as a FILETIME count; 0 for times before 1601.
uint64_t unix_seconds_to_filetime_ticks(int64_t seconds);

// A duration (such as CPU time) in seconds.
double filetime_ticks_to_duration(uint64_t ticks);

// Shared pieces of common/process.cpp that the two platform files use.
#pragma once

#include <cstddef>
#include <cstdint>

// "%s (0x%x)" of the system's text and the code into buf, or
// "(unknown error)" when text is null; cut to size-1 bytes.
char* format_error_text(const char* text, uint32_t code, char* buf, size_t size);

// Sleeps whole milliseconds (0: yield).
void platform_sleep_milliseconds(uint32_t milliseconds);

// The system's clocks, which wall_clock_seconds and monotonic_seconds read
// through the installed CLOCKS (common/wait.h).
double platform_wall_clock_seconds();
double platform_monotonic_seconds();

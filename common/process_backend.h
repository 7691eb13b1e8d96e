// Shared pieces of common/process.cpp that the two platform files use.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the installed query lets pause_or_resume_threads suspend a thread.
bool thread_may_be_suspended(uint32_t thread_id);

// "%s (0x%x)" of the system's text and the code into buf, or
// "(unknown error)" when text is null; cut to size-1 bytes.
char* format_error_text(const char* text, uint32_t code, char* buf, size_t size);

// Sleeps whole milliseconds (0: yield).
void platform_sleep_milliseconds(uint32_t milliseconds);

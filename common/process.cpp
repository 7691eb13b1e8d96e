/*
 * Holds the platform-free side of process control: it converts sleep times, forwards
 * single-process requests to the list version, keeps the thread filter and formats error texts.
 */
#include "common/process.h"

#include <cstdio>

#include "common/process_backend.h"
#include "common/strings.h"

namespace {

// Process-wide: the thread filter of diagnostics, set once at start-up.
struct THREAD_FILTER_STATE {
    THREAD_SUSPENDABLE_QUERY query;
};
THREAD_FILTER_STATE thread_filter = {nullptr};

}  // namespace

uint32_t sleep_milliseconds(double seconds) {
    double ms = seconds * 1000.0;
    if (!(ms >= 1.0)) return 0;  // also NaN and negative values
    // Converting a double beyond the 32-bit range is undefined, so it is capped first; in range
    // the fraction is dropped, 0.0025 s giving 2 ms.
    if (ms >= 4294967295.0) return 4294967295u;
    return (uint32_t)ms;
}

void noxta_sleep_for(double seconds) { platform_sleep_milliseconds(sleep_milliseconds(seconds)); }

int pause_or_resume_process(uint32_t pid, bool resume) {
    std::vector<uint32_t> pids(1, pid);
    return pause_or_resume_threads(pids, 0, resume, false);
}

void set_thread_suspendable_query(THREAD_SUSPENDABLE_QUERY query) { thread_filter.query = query; }

bool thread_may_be_suspended(uint32_t thread_id) {
    // Without an installed query every thread may be suspended.
    return thread_filter.query == nullptr || thread_filter.query(thread_id);
}

char* format_error_text(const char* text, uint32_t code, char* buf, size_t size) {
    // With no room even for a terminator, buf is left untouched.
    if (size == 0) return buf;
    if (!text) {
        copy_truncated(buf, "(unknown error)", size);
        return buf;
    }
    snprintf(buf, size, "%s (0x%x)", text, (unsigned)code);
    return buf;
}

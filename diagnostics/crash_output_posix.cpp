/*
 * Writes report text straight to the standard error descriptor, resuming after partial or
 * interrupted writes and giving up on other failures.
 */
#include <cerrno>
#include <unistd.h>

#include "diagnostics/crash_output_private.h"

void diagnostics_report_write(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= (size_t)n;
    }
}

void diagnostics_report_target_changed() {}

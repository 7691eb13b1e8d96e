// Where a crash report goes: straight to the file behind standard error,
// past the C library's stream lock, which a thread that faulted inside a
// stream call may still hold. Lines end as the platform's text streams end
// them. On POSIX every writer here except diagnostics_report_printf is
// async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes length bytes of text; a failing write is dropped (there is nowhere
// else to report it).
void diagnostics_report_write(const char* text, size_t length);

// Notes the file behind standard error, so that a report needs nothing of
// the C runtime at the time of a fault (Win32: its descriptor table lives on
// the heap, which the fault may have broken). Diagnostics start-up calls it
// after each redirection of standard error and before the fault handlers
// are installed; until then each write looks the file up. POSIX: nothing to
// note.
void diagnostics_report_target_changed();
void diagnostics_report_text(const char* text);

// printf into a 4096-byte buffer (longer output is cut), then written. Not
// for signal handlers.
void diagnostics_report_printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Builds report text in a fixed buffer without the C library's formatting,
// so that a signal handler can use it; what does not fit is written out
// first. Async-signal-safe.
struct REPORT_TEXT {
    char buffer[1024];
    size_t length = 0;

    REPORT_TEXT& text(const char* s);
    REPORT_TEXT& text_n(const char* s, size_t n);
    REPORT_TEXT& dec(int64_t value);
    REPORT_TEXT& udec(uint64_t value);
    // At least digits hexadecimal digits, lower or upper case, no prefix.
    REPORT_TEXT& hex(uint64_t value, int digits, bool upper = false);
    // numerator / denominator in decimal with six decimals (denominator > 0).
    REPORT_TEXT& fraction6(uint64_t numerator, uint64_t denominator);
    // Writes what is buffered and empties the buffer.
    void flush();
};

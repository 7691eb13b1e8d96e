/*
 * Turns text and numbers into bytes for diagnostics_report_write, by two routes.
 * diagnostics_report_printf formats into a stack buffer and writes at once. REPORT_TEXT gathers
 * pieces in its own buffer, with numbers built digit by digit and passed to text_n, and writes
 * when the buffer is full or flush is called. It has no destructor, so a caller must end with
 * flush or the last piece is never written.
 */
#include "diagnostics/crash_output_private.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void diagnostics_report_text(const char* text) { diagnostics_report_write(text, strlen(text)); }

void diagnostics_report_printf(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length of the uncut text: for 5000 the buffer holds 4095 characters
    // and a terminator, so 4095 are written.
    size_t length = (size_t)n < sizeof buffer ? (size_t)n : sizeof buffer - 1;
    diagnostics_report_write(buffer, length);
}

REPORT_TEXT& REPORT_TEXT::text_n(const char* s, size_t n) {
    while (n > 0) {
        if (length == sizeof buffer) flush();
        size_t room = sizeof buffer - length;
        size_t take = n < room ? n : room;
        memcpy(buffer + length, s, take);
        length += take;
        s += take;
        n -= take;
    }
    return *this;
}

REPORT_TEXT& REPORT_TEXT::text(const char* s) { return text_n(s, strlen(s)); }

REPORT_TEXT& REPORT_TEXT::udec(uint64_t value) {
    char digits[24];
    size_t n = 0;
    do {
        digits[sizeof digits - 1 - n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    return text_n(digits + sizeof digits - n, n);
}

REPORT_TEXT& REPORT_TEXT::dec(int64_t value) {
    if (value < 0) {
        text_n("-", 1);
        // Unsigned subtraction also covers INT64_MIN, whose negation does not fit int64_t.
        return udec(0 - (uint64_t)value);
    }
    return udec((uint64_t)value);
}

REPORT_TEXT& REPORT_TEXT::hex(uint64_t value, int digits, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char out[16];
    int n = 0;
    do {
        out[sizeof out - 1 - n++] = set[value & 15];
        value >>= 4;
    } while (value && n < 16);
    while (n < digits && n < 16) out[sizeof out - 1 - n++] = '0';
    return text_n(out + sizeof out - n, (size_t)n);
}

REPORT_TEXT& REPORT_TEXT::fraction6(uint64_t numerator, uint64_t denominator) {
    udec(numerator / denominator);
    text_n(".", 1);
    // Cuts rather than rounds: 2 / 3 gives 666666.
    uint64_t micro = (numerator % denominator) * 1000000 / denominator;
    char six[6];
    for (int i = 5; i >= 0; i--) {
        six[i] = (char)('0' + micro % 10);
        micro /= 10;
    }
    return text_n(six, 6);
}

void REPORT_TEXT::flush() {
    if (length) diagnostics_report_write(buffer, length);
    length = 0;
}

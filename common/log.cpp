#include "common/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/log_backend.h"
#include "common/own_process.h"
#include "common/strings.h"

namespace {
char* failed(char* buf, int size, const char* what) {
    if (size > 0) copy_truncated(buf, what, (size_t)size);
    return buf;
}
}  // namespace

char* log_prefix(char* buf, int size) {
    time_t now = time(nullptr);
    if (now == (time_t)-1) return failed(buf, size, "time() failed");
    errno = 0;
    struct tm* local = localtime(&now);
    if (!local) return failed(buf, size, "localtime() failed");
    char clock[256];
    if (strftime(clock, sizeof(clock), "%H:%M:%S", local) == 0) {
        return failed(buf, size, "strftime() failed");
    }
    if (size <= 0) return buf;
    int n = snprintf(buf, (size_t)size, "%s (%d):", clock, current_process_id());
    if (n < 0 || n > size) return failed(buf, size, "sprintf() failed");
    buf[size - 1] = 0;
    return buf;
}

void log_line(const char* format, ...) {
    char prefix[256];
    log_prefix(prefix, sizeof(prefix));
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // A line that another writer of the file left open (a task's output
    // without a line end) is ended first, so that this one stands alone.
    const char* start = standard_error_ends_line() ? "" : "\n";
    char line[2048];
    int n = snprintf(line, sizeof(line), "%s%s ", start, prefix);
    int m = vsnprintf(line + n, sizeof(line) - (size_t)n, format, args);
    va_end(args);
    if (m >= 0 && (size_t)(n + m) < sizeof(line)) {
        fputs(line, stderr);
        fflush(stderr);
    } else if (m >= 0) {
        // A long message (a command line of thousands of characters) still
        // goes out whole.
        char* big = (char*)malloc((size_t)(n + m) + 1);
        if (big) {
            snprintf(big, (size_t)n + 1, "%s%s ", start, prefix);
            vsnprintf(big + n, (size_t)m + 1, format, again);
            fputs(big, stderr);
            fflush(stderr);
            free(big);
        }
    }
    va_end(again);
}

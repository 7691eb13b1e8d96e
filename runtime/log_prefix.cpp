#include "runtime/log_prefix.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/own_process.h"
#include "common/strings.h"

namespace {
char* failed(char* buf, int size, const char* what) {
    if (size > 0) copy_truncated(buf, what, (size_t)size);
    return buf;
}
}  // namespace

char* noxta_log_prefix(char* buf, int size) {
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

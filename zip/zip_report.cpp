// Formats one error line and writes it in one call, so that lines of
// extracting threads do not interleave.
#include "zip/zip_report.h"

#include <cstdarg>
#include <cstdio>


void zip_report(const char* tool, const char* archive, const char* member,
                size_t member_length, const char* format, ...) {
    char line[1024];
    char reason[512];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    if (member) {
        // Member names come from the archive: show at most 300 bytes of them.
        int shown = member_length > 300 ? 300 : (int)member_length;
        snprintf(line, sizeof line, "%s: %s: %.*s: %s\n", tool, archive, shown, member, reason);
    } else {
        snprintf(line, sizeof line, "%s: %s: %s\n", tool, archive, reason);
    }
    fputs(line, stderr);
    fflush(stderr);
}

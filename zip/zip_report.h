// Error lines of the ZIP engine on standard error:
// "<tool>: <archive>: <member>: <reason>\n", without the member part when
// member is null. member need not be terminated (member_length bytes).
#pragma once

#include <cstddef>

void zip_report(const char* tool, const char* archive, const char* member,
                size_t member_length, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

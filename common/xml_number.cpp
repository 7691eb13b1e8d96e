/*
 * Parses at 64 bits with strtoll and then clamps explicitly, so 3000000000 gives INT32_MAX with
 * *range set on every platform.
 */
#include "common/xml_number.h"

#include <cerrno>
#include <cstdlib>

int32_t xml_int32(const char* text, bool* whole, bool* range) {
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 0);
    *range = errno != 0;
    *whole = *end == 0;
    if (v > INT32_MAX) {
        *range = true;
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        *range = true;
        return INT32_MIN;
    }
    return (int32_t)v;
}

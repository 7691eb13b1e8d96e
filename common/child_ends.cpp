/*
 * Skips a look only while a nonzero count stays unchanged.
 */
#include "common/child_ends.h"

bool CHILD_ENDS_SEEN::any_new() {
    uint32_t now = child_end_count();
    if (now != 0 && now == count) return false;
    count = now;
    return true;
}

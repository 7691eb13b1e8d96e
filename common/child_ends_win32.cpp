// Child ends on Win32: not counted. A process handle tells of its end, and
// nothing is left to reap, so every look asks.
#include "common/child_ends.h"

bool count_child_ends() { return false; }

uint32_t child_end_count() { return 0; }

/*
 * Passes buffer and size straight to log_prefix and returns its result.
 */
#include "runtime/log_prefix.h"

#include "common/log.h"

char* noxta_log_prefix(char* buf, int size) { return log_prefix(buf, size); }

// The platform half of common/log.cpp.
#pragma once

// False when standard error is a file whose last byte is not a line end:
// another writer of the same file (a task whose output goes to the wrapper's
// standard error) left a line open. True otherwise, and whenever it cannot
// be told (a terminal, a pipe, a file that cannot be read).
bool standard_error_ends_line();

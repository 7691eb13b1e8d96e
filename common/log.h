// The system's log lines on standard error: most begin with a time-stamp
// prefix, local time and process id, as in "14:03:59 (4312): message".
// Any thread may call these; each line is written with one call, so lines
// of two threads do not mix.
#pragma once

// Fills buf (size bytes) with the prefix, "14:03:59 (4312):"; when the clock
// cannot be read, with the name of the call that failed ("time() failed").
// Returns buf.
char* log_prefix(char* buf, int size);

// Writes the prefix, a blank and the formatted message (which brings its own
// line end) to standard error, and flushes it. When standard error is a file
// whose last line another writer left open, a line end comes first.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bounded string helpers, the command-line splitter and a printable local
// time. Sizes are whole buffer sizes, terminator included.
#pragma once

#include <cstddef>

// strlcpy: copies at most size-1 bytes and terminates (size > 0). Returns
// strlen(src); a result >= size means the copy was cut.
size_t copy_truncated(char* dst, const char* src, size_t size);

// strlcat: appends what fits in size-1 bytes in all. Returns the length of
// dst before the call plus strlen(src).
size_t append_truncated(char* dst, const char* src, size_t size);

// Case-blind strstr over the first 1023 bytes of each string; the result
// points into haystack, or is null.
const char* find_ignoring_case(const char* haystack, const char* needle);

// Copies src (terminator included) to dst from the front; dst may overlap
// src as long as dst is not after src.
void copy_down(char* dst, const char* src);

// White space: a byte below 0x80 that isspace accepts.
bool is_xml_space(int c);

// Removes white space from both ends in place.
void trim_whitespace(char* str);

// Splits line in place into arguments (quotes ' and ", no escapes) and
// stores pointers into argv, followed by a null entry. At most max_args-1
// arguments are stored; later words are dropped. Returns the count stored.
int split_command_line(char* line, char** argv, int max_args);

// seconds (since 1970, cut to a whole second) as local time,
// "%d-%b-%Y %H:%M:%S", in a static 100-byte buffer that each call
// overwrites. A time the C library cannot show (NaN, out of range) gives "".
// Not for concurrent use (one buffer, and localtime's own).
const char* local_time_text(double seconds);

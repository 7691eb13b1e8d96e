// Bounded string helpers, the command-line splitter and a printable local
// time. Everything works on bytes; bytes 0x80..0xFF are never white space.
#include "common/strings.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>

size_t copy_truncated(char* dst, const char* src, size_t size) {
    size_t len = strlen(src);
    if (size > 0) {
        size_t n = len < size - 1 ? len : size - 1;
        memcpy(dst, src, n);
        dst[n] = 0;
    }
    return len;
}

size_t append_truncated(char* dst, const char* src, size_t size) {
    // Length of dst, but never looking past the buffer: an unterminated
    // (full) dst counts as size bytes and is left alone.
    size_t dlen = 0;
    while (dlen < size && dst[dlen]) dlen++;
    size_t slen = strlen(src);
    if (dlen == size) return size + slen;
    size_t room = size - 1 - dlen;
    size_t n = slen < room ? slen : room;
    memcpy(dst + dlen, src, n);
    dst[dlen + n] = 0;
    return dlen + slen;
}

const char* find_ignoring_case(const char* haystack, const char* needle) {
    char hay[1024], ndl[1024];
    copy_truncated(hay, haystack, sizeof hay);
    copy_truncated(ndl, needle, sizeof ndl);
    for (char* p = hay; *p; p++) *p = (char)tolower((unsigned char)*p);
    for (char* p = ndl; *p; p++) *p = (char)tolower((unsigned char)*p);
    const char* hit = strstr(hay, ndl);
    if (!hit) return nullptr;
    return haystack + (hit - hay);
}

void copy_down(char* dst, const char* src) {
    while ((*dst++ = *src++) != 0) {
    }
}

bool is_xml_space(int c) {
    return c >= 0 && c < 0x80 && isspace(c);
}

void trim_whitespace(char* str) {
    size_t len = strlen(str);
    while (len > 0 && is_xml_space((unsigned char)str[len - 1])) len--;
    str[len] = 0;
    size_t start = 0;
    while (is_xml_space((unsigned char)str[start])) start++;
    if (start > 0) copy_down(str, str + start);
}

int split_command_line(char* line, char** argv, int max_args) {
    enum { BETWEEN, IN_SINGLE, IN_DOUBLE, IN_WORD } state = BETWEEN;
    if (max_args <= 0) return 0;
    int argc = 0;
    for (char* p = line; *p; p++) {
        unsigned char c = (unsigned char)*p;
        switch (state) {
        case BETWEEN:
            if (is_xml_space(c)) break;
            // The vector's last place is kept for the null entry.
            if (argc >= max_args - 1) {
                argv[argc] = nullptr;
                return argc;
            }
            if (c == '\'') {
                argv[argc++] = p + 1;
                state = IN_SINGLE;
            } else if (c == '"') {
                argv[argc++] = p + 1;
                state = IN_DOUBLE;
            } else {
                argv[argc++] = p;
                state = IN_WORD;
            }
            break;
        case IN_SINGLE:
            if (c == '\'') {
                *p = 0;
                state = BETWEEN;
            }
            break;
        case IN_DOUBLE:
            if (c == '"') {
                *p = 0;
                state = BETWEEN;
            }
            break;
        case IN_WORD:
            if (is_xml_space(c)) {
                *p = 0;
                state = BETWEEN;
            }
            break;
        }
    }
    argv[argc] = nullptr;
    return argc;
}

const char* local_time_text(double seconds) {
    static char buf[100];
    buf[0] = 0;
    // A time that no calendar can show (NaN, infinite, beyond the year
    // 30000 or so) gives an empty text instead of an undefined conversion.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return buf;
    time_t t = (time_t)seconds;
    struct tm* tm = localtime(&t);
    if (!tm) return buf;
    if (strftime(buf, sizeof buf, "%d-%b-%Y %H:%M:%S", tm) == 0) buf[0] = 0;
    return buf;
}

// The byte stream under the XML reader and writers.
#include "common/text_stream.h"

#include <cstdarg>

// Each bind function first assigns a fresh stream, so no earlier source, sink, position or
// pushed-back byte survives.
void TEXT_STREAM::bind_file(FILE* f) {
    *this = TEXT_STREAM();
    file = f;
}

void TEXT_STREAM::bind_memory(const char* bytes, size_t n) {
    *this = TEXT_STREAM();
    data = bytes;
    // A null source counts as empty, whatever n says.
    size = bytes ? n : 0;
}

void TEXT_STREAM::bind_string(std::string* out) {
    *this = TEXT_STREAM();
    sink = out;
}

int TEXT_STREAM::read_byte() {
    if (file) return fgetc(file);
    if (pushed >= 0) {
        int c = pushed;
        pushed = -1;
        return c;
    }
    if (pos >= size) return -1;
    // The cast keeps a 0xFF byte at 255; as a signed char it would read as -1, the end of input.
    return (unsigned char)data[pos++];
}

int TEXT_STREAM::unread_byte(int c) {
    if (file) return ungetc(c, file);
    if (c < 0 || !data) return -1;
    pushed = c & 0xFF;
    return pushed;
}

char* TEXT_STREAM::read_line(char* buf, int size) {
    if (file) return fgets(buf, size, file);
    if (!buf || size < 1) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = read_byte();
        if (c < 0) break;
        buf[n++] = (char)c;
        if (c == '\n') break;
    }
    if (n == 0) return nullptr;
    buf[n] = 0;
    return buf;
}

void TEXT_STREAM::print(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    if (file) {
        vfprintf(file, format, ap);
    } else if (sink) {
        // Most lines fit the stack buffer; a longer one is formatted again
        // straight into the string.
        char buf[1024];
        // The first vsnprintf uses up ap, so a second pass needs its own copy.
        va_list again;
        va_copy(again, ap);
        int n = vsnprintf(buf, sizeof buf, format, ap);
        if (n > 0 && (size_t)n < sizeof buf) {
            sink->append(buf, (size_t)n);
        } else if (n > 0) {
            size_t old = sink->size();
            // The extra byte holds vsnprintf's terminator and is cut off afterwards: a 2000-byte
            // line grows the string by 2001, then settles at 2000.
            sink->resize(old + (size_t)n + 1);
            vsnprintf(&(*sink)[old], (size_t)n + 1, format, again);
            sink->resize(old + (size_t)n);
        }
        va_end(again);
    }
    va_end(ap);
}

long TEXT_STREAM::offset() const {
    if (file) return ftell(file);
    // pos has already passed a pushed-back byte: with pos 5 and one byte pushed, the offset is 4.
    return (long)pos - (pushed >= 0 ? 1 : 0);
}

bool TEXT_STREAM::at_end() {
    int c = read_byte();
    if (c >= 0) unread_byte(c);
    // A zero byte counts as the end but has been pushed back, so read_byte still returns it.
    return c <= 0;
}

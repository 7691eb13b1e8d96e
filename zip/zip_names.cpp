// Member names: the stored form of a file name, and the check that keeps an
// extracted member inside its target directory.
#include <cctype>
#include <cstring>

#include "zip/zip_engine.h"

static bool is_separator(char c) {
    return c == '/' || c == '\\';
}

const char* zip_unsafe_name_reason(const char* name, size_t length) {
    if (length == 0) return "empty name";
    if (memchr(name, '\0', length)) return "name holds a NUL byte";
    if (is_separator(name[0])) return "absolute name";
    if (length >= 2 && isalpha((unsigned char)name[0]) && name[1] == ':')
        return "name with a drive letter";
    // Any ".." part is refused: lexically harmless ones ("a/../b") never
    // occur in honest archives. Windows drops trailing dots and blanks of a
    // part, so "..." and ".. " would climb there too: a part of two or more
    // dots and blanks only is refused as well.
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || is_separator(name[i])) {
            size_t dots = 0, blanks = 0;
            for (size_t k = start; k < i; ++k) {
                if (name[k] == '.') dots++;
                else if (name[k] == ' ') blanks++;
            }
            if (dots >= 2 && dots + blanks == i - start)
                return "name climbs out of the target directory with \"..\"";
            start = i + 1;
        }
    }
    return nullptr;
}

size_t zip_stored_name(const char* path, bool junk_paths, char* out, size_t size) {
    const char* p = path;
    if (isalpha((unsigned char)p[0]) && p[1] == ':') p += 2;
    for (;;) {
        if (is_separator(*p)) {
            ++p;
        } else if (p[0] == '.' && is_separator(p[1])) {
            p += 2;
        } else {
            break;
        }
    }
    if (junk_paths) {
        for (const char* q = p; *q; ++q) {
            if (is_separator(*q)) p = q + 1;
        }
    }
    size_t n = strlen(p);
    if (n == 0 || n >= size) return 0;
    for (size_t i = 0; i < n; ++i) out[i] = p[i] == '\\' ? '/' : p[i];
    out[n] = '\0';
    return n;
}

// Escaping of text for XML output, and decoding of entities.
#include "common/xml_escape.h"

#include <cstdio>
#include <cstring>

#include "common/strings.h"

// Takes a non-null, zero-terminated in. Each byte is turned into a short piece first and appended
// only if the whole piece fits, so a reference is never cut in half. '>' and quotes pass through
// unchanged. A size below 1 leaves out untouched.
void escape_xml_text(const char* in, char* out, int size) {
    if (size < 1) return;
    int n = 0;
    for (const unsigned char* p = (const unsigned char*)in; *p; p++) {
        unsigned c = *p;
        char piece[8];
        if (c == '<') {
            copy_truncated(piece, "&lt;", sizeof piece);
        } else if (c == '&') {
            copy_truncated(piece, "&amp;", sizeof piece);
        } else if (c >= 0x80 || c == 0x09 || c == 0x0A || c == 0x0D) {
            // Tab, LF and CR become references because the reader trims white space before it
            // decodes entities; written raw at either end of a value they would be lost.
            snprintf(piece, sizeof piece, "&#%u;", c);
        } else if (c < 0x20) {
            piece[0] = 0;  // other control bytes are dropped
        } else {
            piece[0] = (char)c;
            piece[1] = 0;
        }
        int len = (int)strlen(piece);
        // Only tiny buffers (under 8 bytes) can meet this limit.
        if (n + len > size - 1) break;
        memcpy(out + n, piece, (size_t)len);
        n += len;
        // Going on needs n <= size - 8, which leaves room for the longest piece (6 bytes) and the
        // final zero. A buffer of 6 * length + 8 never stops early: one byte 0xFF gives size 14
        // and n = 6, and 6 > 6 is false.
        if (n > size - 8) break;
    }
    out[n] = 0;
}

// Null gives an empty string. The string is sized for the worst case, every byte growing to six,
// and then cut back to the zero that the buffer version wrote.
std::string escape_xml_text(const char* in) {
    std::string out;
    if (!in) return out;
    size_t len = strlen(in);
    out.resize(len * XML_ESCAPE_MAX + 8);
    escape_xml_text(in, &out[0], (int)out.size());
    out.resize(strlen(out.c_str()));
    return out;
}

// Decoding in place works because a reference is longer than the one byte it yields, so out never
// overtakes in. It is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again.
void unescape_xml_text(char* buf) {
    const char* in = buf;
    char* out = buf;
    while (*in) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        if (strncmp(in, "&lt;", 4) == 0) {
            *out++ = '<';
            in += 4;
        } else if (strncmp(in, "&gt;", 4) == 0) {
            *out++ = '>';
            in += 4;
        } else if (strncmp(in, "&quot;", 6) == 0) {
            *out++ = '"';
            in += 6;
        } else if (strncmp(in, "&apos;", 6) == 0) {
            *out++ = '\'';
            in += 6;
        } else if (strncmp(in, "&amp;", 5) == 0) {
            *out++ = '&';
            in += 5;
        } else if (in[1] == '#') {
            // The number as atoi reads it (white space, sign, digits), kept
            // to its low 8 bits; computed modulo 256 so no value overflows.
            const char* p = in + 2;
            while (is_xml_space((unsigned char)*p)) p++;
            bool negative = false;
            if (*p == '+' || *p == '-') {
                negative = *p == '-';
                p++;
            }
            unsigned v = 0;
            while (*p >= '0' && *p <= '9') {
                // For "&#321;" v goes 3, 32, then 321 & 0xFF = 65, which is 'A'.
                v = (v * 10 + (unsigned)(*p - '0')) & 0xFF;
                p++;
            }
            // A minus sign wraps modulo 256, so "&#-1;" yields 255; the mask keeps -0 at 0 instead
            // of 256.
            if (negative) v = (256 - v) & 0xFF;
            const char* semi = strchr(in + 2, ';');
            in = semi ? semi + 1 : p;
            *out++ = (char)v;
            // A reference that yields 0 ends the text.
            if (v == 0) return;
        } else {
            *out++ = '&';
            // An unknown entity stays as it was: only the '&' is copied here, and the loop copies
            // the rest as plain text.
            in++;
        }
    }
    *out = 0;
}

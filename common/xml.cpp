// Byte-oriented XML reading and escaping. The reader pulls one byte at a
// time through the stream, with one pushed-back byte at most, and works in
// fixed buffers; only read_string and capture_element take heap memory.
#include "common/xml.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/error_codes.h"
#include "common/strings.h"

void TEXT_STREAM::bind_file(FILE* f) {
    *this = TEXT_STREAM();
    file = f;
}

void TEXT_STREAM::bind_memory(const char* bytes, size_t n) {
    *this = TEXT_STREAM();
    data = bytes;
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
        va_list again;
        va_copy(again, ap);
        int n = vsnprintf(buf, sizeof buf, format, ap);
        if (n > 0 && (size_t)n < sizeof buf) {
            sink->append(buf, (size_t)n);
        } else if (n > 0) {
            size_t old = sink->size();
            sink->resize(old + (size_t)n + 1);
            vsnprintf(&(*sink)[old], (size_t)n + 1, format, again);
            sink->resize(old + (size_t)n);
        }
        va_end(again);
    }
    va_end(ap);
}

namespace {

// Buffers for end tags, numbers and read_string's working buffer. A number
// holds what "%f" prints for any finite double (up to 317 characters), so
// every value a writer prints reads back.
enum { SMALL_BUF = 256, NUMBER_BUF = 512, STRING_BUF = 262144 };

// The reader's view of the input: a zero byte is the end of it. The zero is
// pushed back so that every later read sees the same end.
int next_byte(TEXT_STREAM& s) {
    int c = s.read_byte();
    if (c == 0) {
        s.unread_byte(0);
        return -1;
    }
    return c;
}

int next_non_space(TEXT_STREAM& s) {
    int c;
    do {
        c = next_byte(s);
    } while (c >= 0 && is_xml_space(c));
    return c;
}

// Consumes a comment after its "<!--": it ends at the first "-->" after
// the opening, so only the two bytes before each '>' matter.
XML_ITEM skip_comment(TEXT_STREAM& s) {
    int prev1 = 0, prev2 = 0;
    for (;;) {
        int c = next_byte(s);
        if (c < 0) return ITEM_END;
        if (c == '>' && prev1 == '-' && prev2 == '-') return ITEM_COMMENT;
        prev2 = prev1;
        prev1 = c;
    }
}

// Reads a CDATA section after its "<![CDATA[" into buf, overwriting the
// marker. At most size-9 bytes are kept; a section whose end does not fit
// is never seen to end and runs to the end of the input.
XML_ITEM read_cdata(TEXT_STREAM& s, char* buf, int size) {
    int limit = size - 9;
    int n = 0;
    buf[0] = 0;
    for (;;) {
        int c = next_byte(s);
        if (c < 0) {
            buf[n] = 0;
            return ITEM_END;
        }
        if (n >= limit) continue;
        buf[n++] = (char)c;
        // A "]]>" can only appear in the kept bytes when a kept '>' ends it.
        if (c == '>' && n >= 3 && buf[n - 2] == ']' && buf[n - 3] == ']') {
            buf[n - 3] = 0;
            return ITEM_CDATA;
        }
    }
}

// Reads a tag after its '<'. The name takes every byte before the first
// white space and every '/'; the rest goes to attr (when given, cut
// silently). A name longer than size-1 bytes gives ITEM_OVERFLOW.
XML_ITEM read_tag(TEXT_STREAM& s, char* buf, int size, char* attr, int attr_size) {
    bool want_attr = attr && attr_size > 0;
    int name_len = 0, attr_len = 0, count = 0;
    bool seen_space = false;
    buf[0] = 0;
    if (want_attr) attr[0] = 0;
    for (;;) {
        int c = next_byte(s);
        if (c < 0) {
            buf[name_len] = 0;
            return ITEM_END;
        }
        if (c == '>') {
            buf[name_len] = 0;
            if (want_attr) attr[attr_len] = 0;
            return ITEM_TAG;
        }
        count++;
        if (is_xml_space(c)) {
            // The first white space only separates the name.
            if (seen_space && want_attr && attr_len < attr_size - 1) attr[attr_len++] = (char)c;
            seen_space = true;
        } else if (c == '/' || !seen_space) {
            if (name_len >= size - 1) {
                buf[name_len] = 0;
                return ITEM_OVERFLOW;
            }
            buf[name_len++] = (char)c;
        } else if (want_attr && attr_len < attr_size - 1) {
            attr[attr_len++] = (char)c;
        }
        if (count == 3 && name_len == 3 && memcmp(buf, "!--", 3) == 0) {
            buf[0] = 0;
            return skip_comment(s);
        }
        if (count == 8 && name_len == 8 && memcmp(buf, "![CDATA[", 8) == 0) {
            return read_cdata(s, buf, size);
        }
    }
}

// A run of text that began with byte first; it ends before the next '<',
// which is pushed back to open the next item.
XML_ITEM read_text_run(TEXT_STREAM& s, int first, char* buf, int size) {
    int len = 0;
    int c = first;
    for (;;) {
        if (len >= size - 1) {
            buf[len] = 0;
            return ITEM_OVERFLOW;
        }
        buf[len++] = (char)c;
        c = next_byte(s);
        if (c < 0) {
            buf[len] = 0;
            return ITEM_END;
        }
        if (c == '<') {
            s.unread_byte(c);
            buf[len] = 0;
            trim_whitespace(buf);
            return ITEM_TEXT;
        }
    }
}

bool is_end_tag(const char* tag, const char* name) {
    return tag[0] == '/' && strcmp(tag + 1, name) == 0;
}

bool is_self_closing(const char* tag, const char* name) {
    size_t len = strlen(name);
    return strncmp(tag, name, len) == 0 && tag[len] == '/' && tag[len + 1] == 0;
}

// Converts a whole text as a 32-bit strtol would, on every platform (long
// is 32 bits on Windows, 64 on Linux). Sets *range when the value does not
// fit; *whole is whether the conversion consumed the entire text.
int32_t convert_int32(const char* text, bool* whole, bool* range) {
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 0);
    *range = errno != 0;
    *whole = *end == 0;
    if (v > INT32_MAX) {
        *range = true;
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        *range = true;
        return INT32_MIN;
    }
    return (int32_t)v;
}

}  // namespace

XML_ITEM XML_READER::next_item(char* buf, int size, char* attr_buf, int attr_size) {
    if (attr_buf && attr_size > 0) attr_buf[0] = 0;
    if (!buf || size < 1) return ITEM_OVERFLOW;
    for (;;) {
        int c = next_non_space(stream);
        if (c < 0) {
            buf[0] = 0;
            return ITEM_END;
        }
        if (c != '<') return read_text_run(stream, c, buf, size);
        XML_ITEM kind = read_tag(stream, buf, size, attr_buf, attr_size);
        if (kind == ITEM_COMMENT) continue;
        if (kind == ITEM_TAG || kind == ITEM_CDATA) trim_whitespace(buf);
        return kind;
    }
}

bool XML_READER::next_tag(char* attr_buf, int attr_size) {
    XML_ITEM kind = next_item(tag_buf, XML_TAG_BUF_SIZE, attr_buf, attr_size);
    if (kind == ITEM_END || kind == ITEM_OVERFLOW) return true;
    at_tag = kind == ITEM_TAG;
    if (strlen(tag_buf) > XML_TAG_CUT) tag_buf[XML_TAG_CUT] = 0;
    return false;
}

bool XML_READER::tag_is(const char* name) const {
    return strcmp(tag_buf, name) == 0;
}

bool XML_READER::expect_root(const char* name) {
    char buf[SMALL_BUF];
    if (next_item(buf, sizeof buf) != ITEM_TAG) return false;
    if (strstr(buf, "?xml")) {
        if (next_item(buf, sizeof buf) != ITEM_TAG) return false;
    }
    if (strcmp(buf, name) != 0) return false;
    at_tag = true;
    return true;
}

bool XML_READER::read_text(const char* name, char* buf, int size) {
    if (is_self_closing(tag_buf, name)) {
        if (size > 0) buf[0] = 0;
        return true;
    }
    if (!tag_is(name)) return false;
    XML_ITEM kind = next_item(buf, size);
    if (kind == ITEM_END || kind == ITEM_OVERFLOW) return false;
    if (kind == ITEM_TAG) {
        if (!is_end_tag(buf, name)) return false;
        buf[0] = 0;
        return true;
    }
    char end[SMALL_BUF];
    if (next_item(end, sizeof end) != ITEM_TAG || !is_end_tag(end, name)) return false;
    if (kind == ITEM_TEXT) unescape_xml_text(buf);
    return true;
}

bool XML_READER::read_string(const char* name, std::string& value) {
    if (!is_self_closing(tag_buf, name) && !tag_is(name)) return false;
    char* buf = (char*)malloc(STRING_BUF);
    if (!buf) return false;
    bool ok = read_text(name, buf, STRING_BUF);
    if (ok) {
        try {
            value = buf;
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    free(buf);
    return ok;
}

// The numeric readers share the shape <name>value</name>; <name></name>
// reads as 0 and <name/> is refused. convert takes the whole text or fails;
// value changes only on success.
template <typename T, typename CONVERT>
static bool read_numeric_element(XML_READER& xml, const char* name, T& value, CONVERT convert) {
    if (!xml.tag_is(name)) return false;
    char text[NUMBER_BUF];
    XML_ITEM kind = xml.next_item(text, sizeof text);
    if (kind == ITEM_END || kind == ITEM_OVERFLOW) return false;
    if (kind == ITEM_TAG) {
        if (!is_end_tag(text, name)) return false;
        value = 0;
        return true;
    }
    T v;
    if (!convert(text, v)) return false;
    char end[SMALL_BUF];
    if (xml.next_item(end, sizeof end) != ITEM_TAG || !is_end_tag(end, name)) return false;
    value = v;
    return true;
}

bool XML_READER::read_int(const char* name, int32_t& value) {
    return read_numeric_element(*this, name, value, [](const char* text, int32_t& v) {
        bool whole, range;
        v = convert_int32(text, &whole, &range);
        return whole && !range;
    });
}

bool XML_READER::read_uint64(const char* name, uint64_t& value) {
    return read_numeric_element(*this, name, value, [](const char* text, uint64_t& v) {
        char* stop = nullptr;
        errno = 0;
        v = (uint64_t)strtoull(text, &stop, 0);
        return errno == 0 && *stop == 0;
    });
}

bool XML_READER::read_double(const char* name, double& value) {
    return read_numeric_element(*this, name, value, [](const char* text, double& v) {
        char* stop = nullptr;
        errno = 0;
        v = strtod(text, &stop);
        return errno == 0 && *stop == 0;
    });
}

bool XML_READER::read_bool(const char* name, bool& value) {
    if (is_self_closing(tag_buf, name)) {
        value = true;
        return true;
    }
    if (!tag_is(name)) return false;
    char text[NUMBER_BUF];
    XML_ITEM kind = next_item(text, sizeof text);
    // An empty element <name></name> is not a flag.
    if (kind != ITEM_TEXT && kind != ITEM_CDATA) return false;
    // Clamped as a 32-bit strtol would; the range is not checked.
    bool whole, range;
    int32_t v = convert_int32(text, &whole, &range);
    if (!whole) return false;
    char end[SMALL_BUF];
    if (next_item(end, sizeof end) != ITEM_TAG || !is_end_tag(end, name)) return false;
    value = v != 0;
    return true;
}

void XML_READER::skip_element(const char* tag, bool verbose, const char* where) {
    if (verbose) fprintf(stderr, "Unrecognized XML tag '<%s>' in %s; skipping\n", tag, where);
    // An end tag or a self-closing tag has nothing inside it.
    if (strchr(tag, '/')) return;
    char end_tag[SMALL_BUF];
    snprintf(end_tag, sizeof end_tag, "/%s", tag);
    // Nested elements are counted, not recursed into, so that no depth of
    // nesting can exhaust the stack: a start tag opens one level, an end
    // tag closes the innermost, and the element ends at its own end tag on
    // the outer level.
    long depth = 0;
    char buf[SMALL_BUF];
    for (;;) {
        int c = next_non_space(stream);
        if (c < 0) return;
        if (c != '<') continue;
        XML_ITEM kind = read_tag(stream, buf, sizeof buf, nullptr, 0);
        if (kind == ITEM_END) return;
        // Comments, CDATA sections and over-long tags are consumed as they are.
        if (kind != ITEM_TAG) continue;
        if (buf[0] == '/') {
            if (depth > 0) {
                depth--;
            } else if (strcmp(buf, end_tag) == 0) {
                return;
            }
        } else if (!strchr(buf, '/')) {
            depth++;
        }
    }
}

bool line_int(const char* buf, const char* start_tag, int32_t& value) {
    const char* p = strstr(buf, start_tag);
    if (!p) return false;
    bool whole, range;
    int32_t v = convert_int32(p + strlen(start_tag), &whole, &range);
    if (range) return false;
    value = v;
    return true;
}

bool line_double(const char* buf, const char* start_tag, double& value) {
    const char* p = strstr(buf, start_tag);
    if (!p) return false;
    errno = 0;
    double v = strtod(p + strlen(start_tag), nullptr);
    if (errno != 0 || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool line_bool(const char* buf, const char* name, bool& value) {
    if (!strstr(buf, name)) return false;
    char tag[SMALL_BUF];
    snprintf(tag, sizeof tag, "<%s/>", name);
    if (strstr(buf, tag)) {
        value = true;
        return true;
    }
    snprintf(tag, sizeof tag, "<%s />", name);
    if (strstr(buf, tag)) {
        value = true;
        return true;
    }
    snprintf(tag, sizeof tag, "<%s>", name);
    int32_t v;
    if (!line_int(buf, tag, v)) return false;
    value = v != 0;
    return true;
}

bool line_text(const char* buf, const char* start_tag, char* out, int size) {
    if (size < 1) return false;
    const char* p = strstr(buf, start_tag);
    if (!p) return false;
    const char* gt = strchr(p, '>');
    if (!gt) return false;
    const char* lt = strchr(gt + 1, '<');
    if (!lt) return false;
    size_t len = (size_t)(lt - (gt + 1));
    if (len > (size_t)size - 1) len = (size_t)size - 1;
    memcpy(out, gt + 1, len);
    out[len] = 0;
    trim_whitespace(out);
    unescape_xml_text(out);
    return true;
}

bool line_string(const char* buf, const char* start_tag, std::string& value) {
    char text[1024];
    if (!line_text(buf, start_tag, text, sizeof text)) return false;
    value = text;
    return true;
}

void attr_value(const char* attrs, const char* name, char* out, int size) {
    if (size < 1) return;
    out[0] = 0;
    const char* p = strstr(attrs, name);
    if (!p) return;
    const char* open = strchr(p, '"');
    if (!open) return;
    const char* close = strchr(open + 1, '"');
    if (!close) return;
    size_t len = (size_t)(close - (open + 1));
    if (len > (size_t)size - 1) len = (size_t)size - 1;
    memcpy(out, open + 1, len);
    out[len] = 0;
}

namespace {

// One line of the input, newline included, however long; a zero byte ends
// the input as it does for the reader. False at end of input with nothing
// read.
bool read_whole_line(TEXT_STREAM& in, std::string& line) {
    line.clear();
    for (;;) {
        int c = next_byte(in);
        if (c < 0) return !line.empty();
        line += (char)c;
        if (c == '\n') return true;
    }
}

}  // namespace

int capture_element(TEXT_STREAM& in, const char* name, std::string& out) {
    char end_tag[SMALL_BUF];
    snprintf(end_tag, sizeof end_tag, "</%s>", name);
    try {
        std::string text;
        text += '<';
        text += name;
        text += ">\n";
        // Lines are taken whole, so an end tag is found wherever it stands
        // on a long line.
        std::string line;
        while (read_whole_line(in, line)) {
            if (line.find(end_tag) != std::string::npos) {
                text += end_tag;
                text += '\n';
                out.swap(text);
                return 0;
            }
            text += line;
        }
        return ERR_XML_SYNTAX;
    } catch (const std::bad_alloc&) {
        return ERR_MALLOC_FAILED;
    }
}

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
        if (n > size - 8) break;
    }
    out[n] = 0;
}

std::string escape_xml_text(const char* in) {
    std::string out;
    if (!in) return out;
    size_t len = strlen(in);
    out.resize(len * XML_ESCAPE_MAX + 8);
    escape_xml_text(in, &out[0], (int)out.size());
    out.resize(strlen(out.c_str()));
    return out;
}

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
                v = (v * 10 + (unsigned)(*p - '0')) & 0xFF;
                p++;
            }
            if (negative) v = (256 - v) & 0xFF;
            const char* semi = strchr(in + 2, ';');
            in = semi ? semi + 1 : p;
            *out++ = (char)v;
            // A reference that yields 0 ends the text.
            if (v == 0) return;
        } else {
            *out++ = '&';
            in++;
        }
    }
    *out = 0;
}

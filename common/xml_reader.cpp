// The pull reader of XML items. It reads the input one byte at a time
// through the stream, with one pushed-back byte at most, and works in fixed
// buffers; only read_string and capture_element take heap memory.
#include "common/xml_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/error_codes.h"
#include "common/strings.h"
#include "common/xml_escape.h"
#include "common/xml_number.h"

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
    // Editors on Windows begin a UTF-8 file with a byte-order mark; it is
    // no part of the document. A file that begins with 0xEF but no mark
    // begins with text, which is not a root tag either.
    int c = stream.read_byte();
    if (c == 0xEF) {
        if (stream.read_byte() != 0xBB || stream.read_byte() != 0xBF) return false;
    } else if (c >= 0) {
        stream.unread_byte(c);
    }
    char buf[SMALL_BUF];
    if (next_item(buf, sizeof buf) != ITEM_TAG) return false;
    if (strstr(buf, "?xml")) {
        if (next_item(buf, sizeof buf) != ITEM_TAG) return false;
    }
    if (strcmp(buf, name) != 0) return false;
    at_tag = true;
    return true;
}

bool XML_READER::failed(XML_FAULT_KIND kind, const char* item, long at, bool item_is_tag) {
    fault.kind = kind;
    fault.item_is_tag = item_is_tag;
    copy_truncated(fault.item, item ? item : "", sizeof fault.item);
    fault.offset = at;
    return false;
}

namespace {

// A false result for an item that ended the input or did not fit.
XML_FAULT_KIND cut_fault(XML_ITEM kind) {
    return kind == ITEM_END ? XML_FAULT_END : XML_FAULT_OVERFLOW;
}

// Reads the end tag that must follow the value of element name: true, or
// false with the fault recorded (the input ended, or another item came).
bool read_end_tag(XML_READER& xml, const char* name) {
    char end[SMALL_BUF];
    long at = xml.stream.offset();
    XML_ITEM kind = xml.next_item(end, sizeof end);
    if (kind == ITEM_END) return xml.failed(XML_FAULT_END, "", at);
    if (kind != ITEM_TAG || !is_end_tag(end, name)) return xml.failed(XML_FAULT_NOT_CLOSED, end, at, kind == ITEM_TAG);
    return true;
}

}  // namespace

bool XML_READER::read_text(const char* name, char* buf, int size) {
    if (is_self_closing(tag_buf, name)) {
        if (size > 0) buf[0] = 0;
        fault = XML_FAULT();
        return true;
    }
    if (!tag_is(name)) return false;
    long at = stream.offset();
    XML_ITEM kind = next_item(buf, size);
    if (kind == ITEM_END || kind == ITEM_OVERFLOW) return failed(cut_fault(kind), "", at);
    if (kind == ITEM_TAG) {
        if (!is_end_tag(buf, name)) return failed(XML_FAULT_NOT_CLOSED, buf, at, true);
        buf[0] = 0;
        fault = XML_FAULT();
        return true;
    }
    if (!read_end_tag(*this, name)) return false;
    if (kind == ITEM_TEXT) unescape_xml_text(buf);
    fault = XML_FAULT();
    return true;
}

bool XML_READER::read_string(const char* name, std::string& value) {
    if (!is_self_closing(tag_buf, name) && !tag_is(name)) return false;
    char* buf = (char*)malloc(STRING_BUF);
    if (!buf) return failed(XML_FAULT_OVERFLOW, "", stream.offset());
    bool ok = read_text(name, buf, STRING_BUF);
    if (ok) {
        try {
            value = buf;
        } catch (const std::bad_alloc&) {
            ok = failed(XML_FAULT_OVERFLOW, "", stream.offset());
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
    if (is_self_closing(xml.tag_buf, name)) return xml.failed(XML_FAULT_EMPTY, "", xml.stream.offset());
    if (!xml.tag_is(name)) return false;
    char text[NUMBER_BUF];
    long at = xml.stream.offset();
    XML_ITEM kind = xml.next_item(text, sizeof text);
    if (kind == ITEM_END || kind == ITEM_OVERFLOW) return xml.failed(cut_fault(kind), "", at);
    if (kind == ITEM_TAG) {
        if (!is_end_tag(text, name)) return xml.failed(XML_FAULT_NOT_CLOSED, text, at, true);
        value = 0;
        xml.fault = XML_FAULT();
        return true;
    }
    T v;
    if (!convert(text, v)) return xml.failed(XML_FAULT_BAD_VALUE, text, at);
    if (!read_end_tag(xml, name)) return false;
    value = v;
    xml.fault = XML_FAULT();
    return true;
}

bool XML_READER::read_int(const char* name, int32_t& value) {
    return read_numeric_element(*this, name, value, [](const char* text, int32_t& v) {
        bool whole, range;
        v = xml_int32(text, &whole, &range);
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
        fault = XML_FAULT();
        return true;
    }
    if (!tag_is(name)) return false;
    char text[NUMBER_BUF];
    long at = stream.offset();
    XML_ITEM kind = next_item(text, sizeof text);
    if (kind == ITEM_END || kind == ITEM_OVERFLOW) return failed(cut_fault(kind), "", at);
    // An empty element <name></name> is not a flag.
    if (kind == ITEM_TAG) return failed(is_end_tag(text, name) ? XML_FAULT_EMPTY : XML_FAULT_NOT_CLOSED, text, at, true);
    // Clamped as a 32-bit strtol would; the range is not checked.
    bool whole, range;
    int32_t v = xml_int32(text, &whole, &range);
    if (!whole) return failed(XML_FAULT_BAD_VALUE, text, at);
    if (!read_end_tag(*this, name)) return false;
    value = v != 0;
    fault = XML_FAULT();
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

// A strict reader of one JSON value, for the tests of slotctl's JSON-lines
// log: does a line parse, and what text or number does a field hold.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace json_check {

// Parses JSON text by recursive descent and keeps the outermost object's fields as text. The next
// character decides which method value hands over to, and array and object call value again for
// what they hold. They all move the shared cursor p, which stands just past the item after true;
// after false, p and depth may be left part-way, so a reader is not used again. parse_object
// starts a reader for one line and hands the fields out only on success.
struct READER {
    const char* p;
    // Top-level object fields: the raw text of each value (strings decoded).
    std::map<std::string, std::string> fields;
    // Counts open objects, not arrays: in {"a":[{"b":1}]} the inner object is at depth 2, so b is
    // not recorded.
    int depth = 0;

    explicit READER(const char* text) : p(text) {}

    void space() {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
    }
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Three bytes are enough, as four hex digits reach 0xFFFF at most. For example, 0xE9 becomes
    // 0xC3 0xA9.
    static void put_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += (char)cp;
        } else if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }
    bool string(std::string& out) {
        if (*p != '"') return false;
        p++;
        while (*p != '"') {
            unsigned char c = (unsigned char)*p;
            // The terminator is refused here too, which ends an unclosed string; being unsigned, c
            // lets bytes from 0x80 up pass.
            if (c == 0 || c < 0x20) return false;
            if (c == '\\') {
                p++;
                switch (*p) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        unsigned cp = 0;
                        for (int i = 1; i <= 4; i++) {
                            // The terminator is no hex digit, so a cut-off escape fails before
                            // anything beyond the text is read.
                            int h = hex(p[i]);
                            if (h < 0) return false;
                            cp = cp * 16 + (unsigned)h;
                        }
                        put_utf8(out, cp);
                        // Moves to the last digit; the step after the switch goes past it.
                        p += 4;
                        break;
                    }
                    default: return false;
                }
                p++;
            } else {
                out += (char)c;
                p++;
            }
        }
        p++;
        return true;
    }
    bool number(std::string& out) {
        const char* start = p;
        if (*p == '-') p++;
        // A leading zero stands alone: 012 stops after the 0, and the caller then refuses the 1.
        if (*p == '0') {
            p++;
        } else if (*p >= '1' && *p <= '9') {
            while (*p >= '0' && *p <= '9') p++;
        } else {
            return false;
        }
        if (*p == '.') {
            p++;
            if (!(*p >= '0' && *p <= '9')) return false;
            while (*p >= '0' && *p <= '9') p++;
        }
        if (*p == 'e' || *p == 'E') {
            p++;
            if (*p == '+' || *p == '-') p++;
            if (!(*p >= '0' && *p <= '9')) return false;
            while (*p >= '0' && *p <= '9') p++;
        }
        // Keeps the number as written, so 1.50 stays 1.50 and is not converted.
        out.assign(start, p);
        return true;
    }
    bool word(const char* w, std::string& out) {
        size_t n = strlen(w);
        if (strncmp(p, w, n) != 0) return false;
        p += n;
        out = w;
        return true;
    }
    // A nested object or array leaves out untouched, so its field is recorded with empty text.
    bool value(std::string& out) {
        space();
        if (*p == '{') return object();
        if (*p == '[') return array();
        if (*p == '"') return string(out);
        if (*p == 't') return word("true", out);
        if (*p == 'f') return word("false", out);
        if (*p == 'n') return word("null", out);
        // Whatever starts no other value ends up here, the end of the text included, and fails for
        // want of a digit.
        return number(out);
    }
    bool array() {
        p++;
        space();
        if (*p == ']') {
            p++;
            return true;
        }
        for (;;) {
            std::string ignored;
            // Elements are checked but not kept. A value must follow each comma, so [1,] fails at
            // the bracket.
            if (!value(ignored)) return false;
            space();
            if (*p == ']') {
                p++;
                return true;
            }
            if (*p != ',') return false;
            p++;
        }
    }
    bool object() {
        depth++;
        p++;
        space();
        if (*p == '}') {
            p++;
            depth--;
            return true;
        }
        for (;;) {
            space();
            std::string key, v;
            if (!string(key)) return false;
            space();
            if (*p != ':') return false;
            p++;
            if (!value(v)) return false;
            // Done before depth drops, so the outermost object sees 1; a repeated key keeps its
            // last value.
            if (depth == 1) fields[key] = v;
            space();
            if (*p == '}') {
                p++;
                depth--;
                return true;
            }
            if (*p != ',') return false;
            p++;
        }
    }
};

// True when line is exactly one JSON object (white space around allowed);
// its top-level fields go to fields.
inline bool parse_object(const std::string& line, std::map<std::string, std::string>& fields) {
    READER r(line.c_str());
    r.space();
    if (*r.p != '{') return false;
    if (!r.object()) return false;
    r.space();
    // Anything after the closing brace is refused, so two objects on one line do not pass.
    if (*r.p != 0) return false;
    fields = r.fields;
    return true;
}

}  // namespace json_check

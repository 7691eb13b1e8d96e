#include "link/wrapper_log_lines.h"

namespace {

const char* const REQUEST_NAMES[] = {"", "quit", "abort", "client lost"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The end of the number that a conversion of kind spec prints at text[at]:
// at itself when there is none.
size_t number_end(char spec, const std::string& text, size_t at) {
    size_t i = at;
    if (spec == 'x') {
        while (i < text.size() && is_hex_digit(text[i])) i++;
        return i;
    }
    if ((spec == 'd' || spec == 'f') && i < text.size() && text[i] == '-') i++;
    size_t digits = i;
    while (i < text.size() && is_digit(text[i])) i++;
    if (i == digits) return at;
    if (spec == 'f' && i < text.size() && text[i] == '.') {
        size_t fraction = ++i;
        while (i < text.size() && is_digit(text[i])) i++;
        if (i == fraction) return at;
    }
    return i;
}

struct CONVERSION {
    char spec = 0;       // 's', 'd', 'u', 'x', 'f'
    bool first = false;  // "%-s": the shortest text that lets the rest match
    const char* after = nullptr;  // the format after the conversion
};

// Reads the conversion at format (just after its '%'); false for one that
// the log formats do not use.
bool read_conversion(const char* format, CONVERSION& c) {
    const char* p = format;
    if (*p == '-') {
        c.first = true;
        p++;
    }
    if (*p == '.') {
        p++;
        while (is_digit(*p)) p++;
        if (*p != 'f') return false;
    } else if (*p != 's' && *p != 'd' && *p != 'u' && *p != 'x') {
        return false;
    }
    if (c.first && *p != 's') return false;
    c.spec = *p;
    c.after = p + 1;
    return true;
}

bool match_from(const char* format, const std::string& text, size_t at, std::vector<std::string>& fields) {
    for (;;) {
        char f = *format;
        if (f == 0 || (f == '\n' && format[1] == 0)) return at == text.size();
        if (f != '%' || format[1] == '%') {
            if (at >= text.size() || text[at] != f) return false;
            format += f == '%' ? 2 : 1;
            at++;
            continue;
        }
        CONVERSION c;
        if (!read_conversion(format + 1, c)) return false;
        size_t before = fields.size();
        if (c.spec != 's') {
            size_t end = number_end(c.spec, text, at);
            if (end == at) return false;
            fields.push_back(text.substr(at, end - at));
            if (match_from(c.after, text, end, fields)) return true;
            fields.resize(before);
            return false;
        }
        // A text field: each length in turn, shortest or longest first,
        // where the literal that follows it (if any) can begin.
        size_t room = text.size() - at;
        char next = *c.after;
        bool literal = next != 0 && next != '%' && !(next == '\n' && c.after[1] == 0);
        bool last = next == 0 || (next == '\n' && c.after[1] == 0);
        for (size_t k = 0; k <= room; k++) {
            size_t length = c.first ? k : room - k;
            if (last && length != room) continue;
            if (literal && (at + length >= text.size() || text[at + length] != next)) continue;
            fields.push_back(text.substr(at, length));
            if (match_from(c.after, text, at + length, fields)) return true;
            fields.resize(before);
        }
        return false;
    }
}

}  // namespace

const char* end_request_name(END_REQUEST request) {
    int i = (int)request;
    return i >= 0 && i < 4 ? REQUEST_NAMES[i] : "";
}

END_REQUEST end_request_of_name(const std::string& name) {
    for (int i = 1; i < 4; i++) {
        if (name == REQUEST_NAMES[i]) return (END_REQUEST)i;
    }
    return REQUEST_NONE;
}

bool match_log_line(const char* format, const std::string& text, std::vector<std::string>& fields) {
    fields.clear();
    if (match_from(format, text, 0, fields)) return true;
    fields.clear();
    return false;
}

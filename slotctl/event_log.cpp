/*
 * Builds each log record as JSON text and appends it to the file as one line. The JSON_RECORD
 * constructor opens the object with "t" and "event", so each later field can start with a comma.
 * EVENT_LOG::write adds the closing brace itself, so a record is passed to it once and takes no
 * fields afterwards.
 */
#include "slotctl/event_log.h"

#include <cmath>
#include <cstring>

#include "common/files.h"

namespace {

// Length of the valid UTF-8 sequence at p (1 to 4), or 0.
size_t utf8_sequence(const unsigned char* p) {
    unsigned char c = p[0];
    size_t n;
    unsigned int min;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, min = 0x10000;
    } else {
        return 0;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    unsigned int cp = c & (0x3F >> (n - 1));
    for (size_t i = 1; i < n; i++) {
        // The terminating zero is no continuation byte, so a sequence cut off by the end of the
        // string stops here and nothing past the end is read.
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, values past Unicode's end and surrogates: E0 80 80 decodes to 0,
    // below the minimum of 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void append_key(std::string& out, const char* key) {
    out += ',';
    append_json_string(out, key);
    out += ':';
}

}  // namespace

void append_json_string(std::string& out, const char* value) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const unsigned char* p = (const unsigned char*)value;
    while (*p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c < 0x80) {
            out += (char)c;
        } else if (size_t n = utf8_sequence(p)) {
            out.append((const char*)p, n);
            p += n;
            continue;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        p++;
    }
    out += '"';
}

JSON_RECORD::JSON_RECORD(double t, const char* event) {
    char buf[64];
    snprintf(buf, sizeof(buf), "{\"t\":%.3f", std::isfinite(t) ? t : 0.0);
    text = buf;
    add_text("event", event);
}

void JSON_RECORD::add_text(const char* key, const char* value) {
    append_key(text, key);
    append_json_string(text, value ? value : "");
}

void JSON_RECORD::add_number(const char* key, double value) {
    append_key(text, key);
    if (!std::isfinite(value)) {
        text += "null";
        return;
    }
    char buf[64];
    snprintf(buf, sizeof(buf), "%.10g", value);
    text += buf;
}

void JSON_RECORD::add_int(const char* key, long long value) {
    append_key(text, key);
    text += std::to_string(value);
}

void JSON_RECORD::add_bool(const char* key, bool value) {
    append_key(text, key);
    text += value ? "true" : "false";
}

void JSON_RECORD::add_null(const char* key) {
    append_key(text, key);
    text += "null";
}

void JSON_RECORD::add_texts(const char* key, const std::vector<std::string>& values) {
    append_key(text, key);
    text += '[';
    for (size_t i = 0; i < values.size(); i++) {
        if (i) text += ',';
        append_json_string(text, values[i].c_str());
    }
    text += ']';
}

const std::string& JSON_RECORD::close() {
    text += '}';
    return text;
}

bool EVENT_LOG::open(const char* path) {
    close();
    // Open for the whole run: the wrapper that slotctl starts must not hold it.
    file = noxta_open_file(path, "wb", NO_FILE_RETRY);
    return file != nullptr;
}

void EVENT_LOG::write(JSON_RECORD& record) {
    if (!file) return;
    const std::string& line = record.close();
    fwrite(line.data(), 1, line.size(), file);
    fputc('\n', file);
    // Hands the line to the system at once, so it outlives a kill of this process.
    fflush(file);
}

void EVENT_LOG::close() {
    if (file) fclose(file);
    file = nullptr;
}

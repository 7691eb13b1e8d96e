// The JSON-lines log of a slotctl run: one JSON object per line for every
// message sent and received and every start and end of the wrapper, each
// with "t", the seconds since the run began. Lines are flushed as they are
// written, so a killed slotctl leaves whole lines. One thread writes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// One object under construction: {"t":..,"event":"..", then the fields.
struct JSON_RECORD {
    std::string text;

    JSON_RECORD(double t, const char* event);
    void add_text(const char* key, const char* value);
    void add_text(const char* key, const std::string& value) { add_text(key, value.c_str()); }
    // Non-finite numbers are written as null (JSON has no form for them).
    void add_number(const char* key, double value);
    void add_int(const char* key, long long value);
    void add_bool(const char* key, bool value);
    void add_null(const char* key);
    void add_texts(const char* key, const std::vector<std::string>& values);
    // The closed object, without a line end.
    const std::string& close();
};

// Appends value to out as a JSON string, quotes included: quote, backslash
// and control bytes escaped, valid UTF-8 kept, each byte of an invalid
// sequence written as the code point of the same value (\u00XX), so the
// line is always valid JSON.
void append_json_string(std::string& out, const char* value);

struct EVENT_LOG {
    FILE* file = nullptr;  // null: logging is off and write does nothing

    EVENT_LOG() = default;
    ~EVENT_LOG() { close(); }
    EVENT_LOG(const EVENT_LOG&) = delete;
    EVENT_LOG& operator=(const EVENT_LOG&) = delete;

    // Creates or truncates path. False (logging off) when it cannot.
    bool open(const char* path);
    void write(JSON_RECORD& record);
    void close();
};

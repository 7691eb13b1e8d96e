// Line helpers: find a tag in a zero-terminated buffer (a message, a line
// of a file) with strstr-style matching and read the value after it. They
// keep no state, so any thread may use them.
#pragma once

#include <cstdint>
#include <string>

bool line_int(const char* buf, const char* start_tag, int32_t& value);
bool line_double(const char* buf, const char* start_tag, double& value);
bool line_bool(const char* buf, const char* name, bool& value);
bool line_text(const char* buf, const char* start_tag, char* out, int size);
bool line_string(const char* buf, const char* start_tag, std::string& value);
void attr_value(const char* attrs, const char* name, char* out, int size);

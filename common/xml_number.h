// The whole-number conversion that the XML reader and the line helpers
// share: strtol's rules (base 0) with a 32-bit result on every platform.
#pragma once

#include <cstdint>

// Converts text as a 32-bit strtol would (long is 32 bits on Windows, 64 on
// Linux). Sets *range when the value does not fit (the result is then
// clamped); *whole tells whether the conversion consumed the entire text.
int32_t xml_int32(const char* text, bool* whole, bool* range);

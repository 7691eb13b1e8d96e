// Small element readers shared by the records: each stores into the
// record's field only when the whole element was read, so a malformed or
// overlong value leaves the field as it was.
#pragma once

#include <cstdint>

#include "common/xml.h"

// Largest text field of the records, terminator included.
enum { RECORD_FIELD_MAX = 1024 };

// Bytes that hold the escaped form of a text of size-1 bytes, as the
// writers print it: every byte may have become a six-byte reference.
constexpr int escaped_field_size(int size) { return (size - 1) * XML_ESCAPE_MAX + 8; }

// Element name as text into field (size bytes, at most RECORD_FIELD_MAX).
// The element is read through a buffer that holds its escaped form, so any
// value the field can hold comes back whole; a value that is longer than
// size-1 bytes once unescaped is consumed and not stored (field unchanged).
bool read_text_field(XML_READER& reader, const char* name, char* field, int size);

// Element name as an unsigned 32-bit value: 0 .. 4294967295, or a negative
// 32-bit number stored as its two's complement (as a cast of an int would).
// A number outside both ranges is consumed and not stored.
bool read_uint32_field(XML_READER& reader, const char* name, uint32_t& field);

// skip_element for the tag the reader holds now.
void skip_current(XML_READER& reader, bool verbose, const char* where);

// Lower-cases the ASCII letters of text in place; other bytes stay.
void lower_ascii(char* text);

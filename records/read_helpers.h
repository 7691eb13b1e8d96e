// Small element readers shared by the records: each stores into the
// record's field only when the whole element was read, so a malformed or
// overlong value leaves the field as it was.
#pragma once

#include <cstdint>

#include "common/xml.h"

// Largest field these helpers fill, terminator included.
enum { RECORD_TEXT_MAX = 2048 };

// Element name as text into field (size bytes, at most RECORD_TEXT_MAX); a
// text longer than size-1 bytes fails and leaves field unchanged.
bool read_text_field(XML_READER& reader, const char* name, char* field, int size);

// Element name as an int, stored as an unsigned 32-bit value.
bool read_uint32_field(XML_READER& reader, const char* name, uint32_t& field);

// skip_element for the tag the reader holds now.
void skip_current(XML_READER& reader, bool verbose, const char* where);

// Lower-cases the ASCII letters of text in place; other bytes stay.
void lower_ascii(char* text);

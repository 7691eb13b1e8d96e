// Escaping of text values for XML output, and the decoding of entities in
// what the reader took in. Byte-oriented: there is no notion of encoding.
#pragma once

#include <string>

// The longest reference escape_xml_text writes for one byte ("&#255;").
enum { XML_ESCAPE_MAX = 6 };

// Escapes in into out (size bytes); writing stops within the buffer, so a
// buffer of XML_ESCAPE_MAX * strlen(in) + 8 bytes holds the whole text.
void escape_xml_text(const char* in, char* out, int size);
// The whole of in, escaped: nothing is cut.
std::string escape_xml_text(const char* in);
// Replaces entities in place; a reference that yields 0 ends the text.
void unescape_xml_text(char* buf);

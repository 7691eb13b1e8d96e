// Byte-oriented XML: a stream over a stdio FILE, a pull reader of items with
// typed element readers, line-oriented tag helpers, and escaping. There is
// no notion of encoding; bytes 0x80..0xFF pass through. A zero byte in the
// input is the end of the input for the reader and capture_element.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A byte stream that the reader reads from and the writers print to: an
// open FILE (neither opened nor closed here), or memory. A memory source
// reads the bytes it was bound to (not owned, kept alive by the caller); a
// memory sink appends what is printed to a string (not owned). A stream
// belongs to one thread at a time.
struct TEXT_STREAM {
    FILE* file = nullptr;
    const char* data = nullptr;  // memory source: size bytes
    size_t size = 0;
    size_t pos = 0;              // next byte of the source to read
    int pushed = -1;             // byte pushed back onto the source, or -1
    std::string* sink = nullptr; // memory sink

    void bind_file(FILE* f);
    void bind_memory(const char* bytes, size_t n);
    void bind_string(std::string* out);
    // Next byte as 0..255, or -1 at end of input.
    int read_byte();
    // Pushes one byte back (at most one is ever pushed back).
    int unread_byte(int c);
    // fgets: at most size-1 bytes, stopping after a newline; null at end.
    char* read_line(char* buf, int size);
    void print(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
};

enum XML_ITEM {
    ITEM_TAG,
    ITEM_TEXT,
    ITEM_CDATA,
    ITEM_COMMENT,  // only inside next_item, never returned
    ITEM_END,
    ITEM_OVERFLOW,
};

// Size of the reader's item buffer and the length next_tag cuts items to.
enum { XML_TAG_BUF_SIZE = 4096, XML_TAG_CUT = 246 };

// Pull reader over a TEXT_STREAM (not owned). Keeps no stack of elements:
// each record's own loop decides what a tag means.
struct XML_READER {
    char tag_buf[XML_TAG_BUF_SIZE];
    bool at_tag;
    TEXT_STREAM& stream;

    explicit XML_READER(TEXT_STREAM& s) : at_tag(false), stream(s) { tag_buf[0] = 0; }

    // Next item into buf (and a tag's attribute text into attr_buf when
    // given). Comments are skipped.
    XML_ITEM next_item(char* buf, int size, char* attr_buf = nullptr, int attr_size = 0);
    // next_item into tag_buf; true on end of input or overflow. Otherwise
    // sets at_tag, cuts tag_buf to 246 characters and returns false.
    bool next_tag(char* attr_buf = nullptr, int attr_size = 0);
    bool tag_is(const char* name) const;
    // The document's first tag (after an optional ?xml declaration) is name.
    bool expect_root(const char* name);

    // Element readers: true when the current tag opened element name and
    // the element was consumed through its end tag. Outputs change only on
    // true, except read_text, which reads straight into buf.
    bool read_text(const char* name, char* buf, int size);
    bool read_string(const char* name, std::string& value);
    bool read_int(const char* name, int32_t& value);
    bool read_uint64(const char* name, uint64_t& value);
    bool read_double(const char* name, double& value);
    bool read_bool(const char* name, bool& value);
    // Consumes the rest of an element whose start tag was just read.
    void skip_element(const char* tag, bool verbose, const char* where);
};

// Line helpers on a zero-terminated buffer; "find" is strstr.
bool line_int(const char* buf, const char* start_tag, int32_t& value);
bool line_double(const char* buf, const char* start_tag, double& value);
bool line_bool(const char* buf, const char* name, bool& value);
bool line_text(const char* buf, const char* start_tag, char* out, int size);
bool line_string(const char* buf, const char* start_tag, std::string& value);
void attr_value(const char* attrs, const char* name, char* out, int size);
// Copies a whole element whose start tag the caller has consumed, line by
// line; the line holding the end tag is replaced by the end tag. 0,
// ERR_XML_SYNTAX at end of input, ERR_MALLOC_FAILED; out changes only on 0.
int capture_element(TEXT_STREAM& in, const char* name, std::string& out);

// The longest reference escape_xml_text writes for one byte ("&#255;").
enum { XML_ESCAPE_MAX = 6 };

// Escapes in into out (size bytes); writing stops within the buffer, so a
// buffer of XML_ESCAPE_MAX * strlen(in) + 8 bytes holds the whole text.
void escape_xml_text(const char* in, char* out, int size);
// The whole of in, escaped: nothing is cut.
std::string escape_xml_text(const char* in);
void unescape_xml_text(char* buf);

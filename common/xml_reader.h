// The pull reader of XML items over a TEXT_STREAM, with typed readers for
// the element shape <name>value</name>, and capture_element for a block of
// XML kept as text. It is not a validating parser: it keeps no stack of
// open elements, and each record's own loop decides what a tag means. A
// zero byte in the input is the end of the input.
#pragma once

#include <cstdint>
#include <string>

#include "common/text_stream.h"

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

// Why the last element reader that met its element returned false anyway.
enum XML_FAULT_KIND {
    XML_FAULT_NONE,
    XML_FAULT_END,         // the input ended inside the element
    XML_FAULT_OVERFLOW,    // the value does not fit its buffer (the rest stays unread)
    XML_FAULT_NOT_CLOSED,  // another tag stands where the end tag belongs
    XML_FAULT_BAD_VALUE,   // the text is not a number (or a flag) as a whole
    XML_FAULT_EMPTY,       // no value where one is needed: <name/> for a number, <name></name> for a flag
};

struct XML_FAULT {
    XML_FAULT_KIND kind = XML_FAULT_NONE;
    // NOT_CLOSED: the tag found instead of the end tag ("/wt"); BAD_VALUE:
    // the text. Cut to XML_TAG_CUT characters.
    char item[XML_TAG_CUT + 1] = {0};
    // NOT_CLOSED: the item is a tag (else a text, as after a CDATA section).
    bool item_is_tag = false;
    // Where the faulty item began in the stream (white space may precede
    // it); -1 when the stream cannot tell.
    long offset = -1;
};

// Pull reader over a TEXT_STREAM (not owned).
struct XML_READER {
    char tag_buf[XML_TAG_BUF_SIZE];
    bool at_tag;
    TEXT_STREAM& stream;
    // Set by each read_... that returns false for its own element (tag_buf
    // was name or its self-closing form), cleared by one that returns true.
    // A read that is not about its element leaves it alone.
    XML_FAULT fault;

    explicit XML_READER(TEXT_STREAM& s) : at_tag(false), stream(s) { tag_buf[0] = 0; }

    // Next item into buf (and a tag's attribute text into attr_buf when
    // given). Comments are skipped.
    XML_ITEM next_item(char* buf, int size, char* attr_buf = nullptr, int attr_size = 0);
    // next_item into tag_buf; true on end of input or overflow. Otherwise
    // sets at_tag, cuts tag_buf to 246 characters and returns false.
    bool next_tag(char* attr_buf = nullptr, int attr_size = 0);
    bool tag_is(const char* name) const;
    // The document's first tag (after a UTF-8 byte-order mark and an
    // optional ?xml declaration) is name.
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

    // Records a fault of the element being read; false, for the readers'
    // returns.
    bool failed(XML_FAULT_KIND kind, const char* item, long at, bool item_is_tag = false);
};

// Copies a whole element whose start tag the caller has consumed, line by
// line; the line holding the end tag is replaced by the end tag. 0,
// ERR_XML_SYNTAX at end of input, ERR_MALLOC_FAILED; out changes only on 0.
int capture_element(TEXT_STREAM& in, const char* name, std::string& out);

// Helpers for the record tests: a reader over a memory stream holding given
// bytes, and the bytes a writer prints.
#pragma once

#include <string>

#include "common/xml.h"

namespace records_test {

// An XML_READER over a memory stream with the given text, positioned at
// its start.
struct XML_INPUT {
    std::string bytes;
    TEXT_STREAM stream;
    XML_READER reader;

    explicit XML_INPUT(const std::string& text) : bytes(text), reader(stream) {
        stream.bind_memory(bytes.data(), bytes.size());
    }
    XML_INPUT(const XML_INPUT&) = delete;
    XML_INPUT& operator=(const XML_INPUT&) = delete;

    // Reads up to and including the first tag, as a caller does before it
    // hands the element to a record's parser.
    bool open_element() { return !reader.next_tag() && reader.at_tag; }
    // The next tag or text after the record's parser returned, or "(end)".
    std::string next() { return reader.next_tag() ? "(end)" : std::string(reader.tag_buf); }
};

// Everything that emit prints to a TEXT_STREAM.
template <typename EMIT>
std::string printed(EMIT emit) {
    std::string text;
    TEXT_STREAM out;
    out.bind_string(&text);
    emit(out);
    return text;
}

}  // namespace records_test

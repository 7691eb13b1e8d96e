// Helpers for the record tests: a reader over a memory stream holding given
// bytes, the bytes a writer prints, and init_data.xml read from and written
// to memory.
#pragma once

#include <string>

#include "common/xml.h"
#include "records/app_init_data.h"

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

// init_data.xml read from the given text, and aid as it is written.
inline int parse_init_data_text(const std::string& text, APP_INIT_DATA& aid) {
    TEXT_STREAM in;
    in.bind_memory(text.data(), text.size());
    return parse_init_data_file(in, aid);
}

inline std::string emitted_init_data(const APP_INIT_DATA& aid) {
    return printed([&](TEXT_STREAM& out) { emit_init_data_file(out, aid); });
}

}  // namespace records_test

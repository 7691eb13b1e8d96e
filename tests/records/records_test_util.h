// Helpers for the record tests: a reader over a temporary file holding
// given bytes, and the bytes a writer prints.
#pragma once

#include <cstdio>
#include <string>

#include "common/xml.h"
#include "tests/test_support.h"

namespace records_test {

// An XML_READER over a temporary file with the given text, positioned at
// its start.
struct XML_INPUT {
    FILE* file;
    TEXT_STREAM stream;
    XML_READER reader;

    explicit XML_INPUT(const std::string& text) : file(test_support::open_temp_file()), reader(stream) {
        if (file) {
            fwrite(text.data(), 1, text.size(), file);
            rewind(file);
        }
        stream.bind_file(file);
    }
    ~XML_INPUT() {
        if (file) fclose(file);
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
    FILE* f = test_support::open_temp_file();
    if (!f) return "(no tmpfile)";
    TEXT_STREAM out;
    out.bind_file(f);
    emit(out);
    std::string text;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
}

// The bytes of a FILE written by a function that takes a FILE*.
template <typename EMIT>
std::string printed_to_file(EMIT emit) {
    return printed([&](TEXT_STREAM& out) { emit(out.file); });
}

}  // namespace records_test

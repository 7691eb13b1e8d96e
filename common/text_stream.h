// A byte stream that the XML reader reads from and the XML writers print
// to: an open FILE (neither opened nor closed here), or memory. A memory
// source reads the bytes it was bound to (not owned, kept alive by the
// caller); a memory sink appends what is printed to a string (not owned).
// A stream belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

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

    // Where the next byte to be read stands, counted from the start of the
    // source (a pushed-back byte counts as not yet read); -1 when a file
    // cannot tell.
    long offset() const;
    // True when no byte is left for the reader: the source is used up or
    // its next byte is a zero, which ends the input for the XML reader. A
    // file is peeked at by reading one byte and pushing it back.
    bool at_end();
};

// Reading the central directory of an archive: the end record (and its
// ZIP64 form) found from the end of the file, then every entry decoded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "zip/zip_engine.h"
#include "zip/zip_format_private.h"

struct ZIP_DIRECTORY {
    std::vector<uint8_t> bytes;      // the central directory as read; entry names point here
    std::vector<ZIP_ENTRY> entries;  // in directory order
    uint64_t start = 0;              // file offset where the central directory begins
    uint64_t prefix = 0;             // bytes before the archive proper (a self-extractor's stub)

    // The file offset of an entry's local header.
    uint64_t local_header_at(const ZIP_ENTRY& e) const { return e.local_offset + prefix; }
};

// Reads the directory of the open archive f. ZIP_OK, or ZIP_ARCHIVE_DAMAGED,
// ZIP_UNSUPPORTED (spanned), ZIP_READ_FAILED or ZIP_NO_MEMORY after a message
// that names the archive (tool is the program name for the message).
ZIP_STATUS zip_read_directory(FILE* f, const char* tool, const char* archive, ZIP_DIRECTORY& dir);

// Opens the archive at path, reads its directory and closes it again: as
// zip_read_directory, or ZIP_READ_FAILED after a message when it cannot be
// opened. Whether it is there at all is the caller's to tell first.
ZIP_STATUS zip_read_directory_of(const char* archive, const char* tool, ZIP_DIRECTORY& dir);

// Reads exactly size bytes at offset; false on a short read or error.
bool zip_read_at(FILE* f, uint64_t offset, void* buffer, size_t size);

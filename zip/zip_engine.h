// The ZIP engine: creates and extracts ZIP archives (stored and deflated
// members, ZIP64). Failures are reported on standard error, naming the
// archive and the member, and returned as a ZIP_STATUS. Nothing is printed
// on success when the options ask for quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ZIP_STATUS {
    ZIP_OK = 0,
    ZIP_ARCHIVE_MISSING = 2,   // extract: no archive of that name
    ZIP_ARCHIVE_DAMAGED = 3,   // no end record, cut directory, truncated member, bad data
    ZIP_BAD_CRC = 4,           // a member's data does not match its CRC-32 or size
    ZIP_NO_MEMORY = 5,
    ZIP_BAD_ARGUMENTS = 10,    // unknown option, no archive name, a name too long
    ZIP_NOTHING_TO_DO = 12,    // create: no regular file among the names
    ZIP_DUPLICATE_NAME = 13,   // create: two files with one stored name
    ZIP_WRITE_FAILED = 14,     // a file or directory could not be created or written
    ZIP_READ_FAILED = 15,      // the archive or a file could not be opened or read
    ZIP_INPUT_MISSING = 18,    // create: a named file does not exist or cannot be opened
    ZIP_UNSUPPORTED = 81,      // encrypted member, unknown method, spanned archive
    ZIP_UNSAFE_MEMBER = 82,    // absolute name, drive letter, "..", or a symbolic link
};

// The engine's options after the argument vector is read.
struct ZIP_CREATE_OPTIONS {
    int level = 6;            // 0 stores every member; 1..9 deflate
    bool junk_paths = false;  // store only the last part of each name (-j)
    bool quiet = false;       // no progress lines on standard output (-q)
    int threads = 1;          // the most compressing threads the caller allows; fewer
                              // when this process may use fewer CPUs (zip_threads.h)
};

struct ZIP_EXTRACT_OPTIONS {
    const char* target = nullptr;  // directory to extract into (-d); null for "."
    bool quiet = false;            // no progress lines on standard output (-q)
    int threads = 1;               // the most extracting threads the caller allows; fewer
                                   // when this process may use fewer CPUs (zip_threads.h)
};

// Builds archive from the count names of files. The archive is always built
// afresh (an existing one is replaced); directories among the names are
// skipped. On failure no archive is left behind.
ZIP_STATUS zip_create_archive(const char* archive, const char* const* files, int count,
                              const ZIP_CREATE_OPTIONS& options);

// Extracts every member of archive into options.target (created when
// missing), overwriting existing files. Nothing is written when a member is
// unsafe, encrypted or of an unknown method; a damaged member stops the
// extraction and its file is removed.
ZIP_STATUS zip_extract_archive(const char* archive, const ZIP_EXTRACT_OPTIONS& options);

// One member of an archive as its central directory lists it.
struct ZIP_MEMBER_INFO {
    std::string name;   // the stored name
    uint64_t size = 0;  // uncompressed bytes
};

// Lists the members of archive in directory order. ZIP_OK;
// ZIP_ARCHIVE_MISSING, without a message, when there is no such file;
// otherwise ZIP_READ_FAILED, ZIP_ARCHIVE_DAMAGED, ZIP_UNSUPPORTED or
// ZIP_NO_MEMORY after a message naming the archive.
ZIP_STATUS zip_list_members(const char* archive, std::vector<ZIP_MEMBER_INFO>& members);

// Why a member name may not be extracted ("absolute name", ...), or null
// when it stays inside the target directory. name need not be terminated.
const char* zip_unsafe_name_reason(const char* name, size_t length);

// The stored form of a file name: '\' turned into '/', a drive letter and
// leading '/' and "./" removed, and with junk_paths only the last part.
// Returns the length written into out (size bytes), or 0 when nothing is
// left or it does not fit.
size_t zip_stored_name(const char* path, bool junk_paths, char* out, size_t size);

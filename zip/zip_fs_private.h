// The file-system calls of the ZIP engine: binary streams with 64-bit
// offsets, file status without following links, directory creation, file
// times and permission bits. One implementation per platform
// (zip_fs_posix.cpp, zip_fs_win32.cpp). No state is kept: any thread may
// call these. Paths are byte strings; '/' and '\' both separate directories
// on Win32, only '/' on POSIX.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

// What a path names, without following a final symbolic link.
enum ZIP_PATH_KIND {
    ZIP_PATH_MISSING,
    ZIP_PATH_FILE,
    ZIP_PATH_DIRECTORY,
    ZIP_PATH_LINK,   // a symbolic link (POSIX) or a reparse point (Win32)
    ZIP_PATH_OTHER,  // a device, pipe or socket
};

// Status of a file to be archived, following links.
struct ZIP_FILE_STATUS {
    ZIP_PATH_KIND kind = ZIP_PATH_MISSING;
    uint64_t size = 0;
    int64_t mtime = 0;        // seconds since 1970, UTC
    uint32_t attributes = 0;  // the central directory's external attributes
};

// Opens an existing file for binary reading; the stream is not inherited by
// children. Null on failure, with errno set.
FILE* zip_fs_open_read(const char* path);

// Creates or truncates a file for binary writing, not inherited by children.
// A symbolic link in the final place is replaced by a new file, never
// followed. Null on failure, with errno set.
FILE* zip_fs_open_write(const char* path);

// Moves to an absolute 64-bit offset; false on failure.
bool zip_fs_seek(FILE* f, uint64_t offset);

// The current 64-bit offset, or -1.
int64_t zip_fs_tell(FILE* f);

// The size of an open file, or -1.
int64_t zip_fs_size(FILE* f);

// Cuts an open file (flushed first) to size bytes; false on failure.
bool zip_fs_truncate(FILE* f, uint64_t size);

// Status of path, following links. False (errno set) when it cannot be read.
bool zip_fs_status(const char* path, ZIP_FILE_STATUS& status);

// What path names, without following a final link.
ZIP_PATH_KIND zip_fs_path_kind(const char* path);

// Creates one directory. True if path is a directory afterwards (also when
// it was one already); false with errno set otherwise.
bool zip_fs_make_directory(const char* path);

// Deletes a file; false on failure.
bool zip_fs_remove(const char* path);

// Sets the modification (and access) time of a closed file; false on failure.
bool zip_fs_set_mtime(const char* path, int64_t mtime);

// Applies Unix permission bits (mode & 0777) from an archive made on Unix.
// Win32 keeps its own attributes and ignores this (true).
bool zip_fs_set_unix_mode(const char* path, uint32_t mode);

// The "version made by" host of this platform: 3 for Unix, 0 for MS-DOS.
int zip_fs_host_system();

// Thread-safe conversions between seconds since 1970 and local time.
bool zip_fs_local_time(int64_t seconds, struct tm& out);
int64_t zip_fs_from_local_time(struct tm& local);

// File operations shared by the wrapper, the runtime and diagnostics: the
// three that retry while another program holds a file for a moment (open,
// rename, delete), thin status and copy helpers, directory listings and the
// slot's exclusive lock file. Paths are byte strings; '/' and '\' both
// separate directories. No state is kept: any thread may call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/platform.h"

// How long the three retrying operations go on retrying after their first
// failure, in seconds. Tests of the retry rule pass a shorter window.
const double FILE_RETRY_SECONDS = 5.0;
const double NO_FILE_RETRY = 0.0;

// Opens path with a stdio mode string. A mode containing 'r' on a missing
// path gives null at once; any other failure is retried (other programs may
// read and write the file meanwhile), with a random pause of up to 2 s
// before each retry, until retry_seconds have passed since the first
// failure; then null. A retry_seconds of 0 (NO_FILE_RETRY) makes one try
// and no pause: for files that are polled, where a retry would only hold up
// the poll. The stream is not inherited by children.
FILE* noxta_open_file(const char* path, const char* mode, double retry_seconds = FILE_RETRY_SECONDS);

// Renames old_path to new_path, replacing an existing target, with the same
// retries. 0 on success, else the last platform error (positive: a Win32
// error code or an errno value).
int noxta_rename(const char* old_path, const char* new_path, double retry_seconds = FILE_RETRY_SECONDS);

// Deletes a file with the same retries. A missing file counts as deleted (0).
// ERR_UNLINK_FAILED when the retries run out; the file is then left in place.
int noxta_delete_file(const char* path, double retry_seconds = FILE_RETRY_SECONDS);

// True if the file status of path can be read (file or directory).
bool path_exists(const char* path);

// True if the status can be read and path is a regular file.
bool is_regular_file(const char* path);

// Stores the size of the file in bytes (exact beyond 4 GB). 0, or
// ERR_NOT_FOUND when the status cannot be read (size then unchanged).
int get_file_size(const char* path, double& size);

// The modification time of path in whole seconds since 1970; false (mtime
// unchanged) when its status cannot be read.
bool file_modification_time(const char* path, int64_t& mtime);

// What a file's status tells of its content without opening it: its size,
// its modification time and the file itself, which a rename over the name
// changes. A change of content changes the time, unless it comes within
// the same tick of the file system's clock (as coarse as two seconds, on
// FAT) as the change before.
struct FILE_STAMP {
    uint64_t size = 0;
    int64_t modified_ns = 0;  // nanoseconds since 1970, as fine as the file system keeps it
    uint64_t file_id = 0;     // POSIX: the inode; Win32: the creation time
    uint64_t volume_id = 0;   // POSIX: the device; Win32: 0

    bool operator==(const FILE_STAMP& other) const {
        return size == other.size && modified_ns == other.modified_ns && file_id == other.file_id &&
               volume_id == other.volume_id;
    }
    // Seconds since 1970 of the modification time.
    double modified_seconds() const { return (double)modified_ns * 1e-9; }
};

// The stamp of path, from one status call; false (out unchanged) when its
// status cannot be read.
bool file_stamp(const char* path, FILE_STAMP& out);

// Copies src to dst, overwriting an existing dst. 0 or the platform error.
int copy_file_replace(const char* src, const char* dst);

// Writes the current directory into out (size bytes, at most 4096 used) and,
// if relative is not empty, "/" and relative after it; cut to fit.
void absolute_path_of(const char* relative, char* out, size_t size = 4096);

// One directory listing, from dir_open to dir_release. The caller owns it and
// must release it on every path.
struct DIR_CURSOR {
    char pattern[4096];  // what the search is started on: the directory's path
                         // (the Win32 backend adds its "\\*" wildcard)
    bool first;          // true until the first entry has been asked for
    PLATFORM_SEARCH_HANDLE find_handle;  // open search, or PLATFORM_INVALID_SEARCH
};

// A listing of a directory, or null if path is not a directory (no message)
// or memory runs out ("calloc() failed in dir_open()" on standard error).
DIR_CURSOR* dir_open(const char* path);

// Next name of the listing (files and directories, hidden ones too; never
// "." or "..") in the platform's order, copied into out (size bytes, cut to
// fit; out may be null). 0 for a name, 1 when the directory is exhausted,
// ERR_READDIR_FAILED when the search cannot start.
int dir_next_entry(char* out, DIR_CURSOR* cursor, size_t size);

// Ends the listing and frees the cursor (null is allowed).
void dir_release(DIR_CURSOR* cursor);

// A listing on the caller's stack that skips every name beginning with '.'.
// A path that is not a directory lists nothing. It walks the directory as
// dir_next_entry does.
struct DIR_LISTING {
    std::string pattern;  // the directory's path; empty if not a directory
    bool first;
    PLATFORM_SEARCH_HANDLE find_handle;

    explicit DIR_LISTING(const char* path);
    ~DIR_LISTING();
    DIR_LISTING(const DIR_LISTING&) = delete;
    DIR_LISTING& operator=(const DIR_LISTING&) = delete;

    // True with out set to the next name; false when the search cannot start
    // or the directory is exhausted (the search is then closed).
    bool next_name(std::string& out);
};

// An exclusive lock on a file. While one guard holds the lock, no other
// guard (in this or another process) can acquire it. The descriptor is never
// inherited by child processes.
struct LOCKFILE_GUARD {
    PLATFORM_HANDLE handle = PLATFORM_INVALID_HANDLE;
    bool locked = false;  // true while the lock is held

    LOCKFILE_GUARD() = default;
    // Closes a held handle (the file stays; release deletes it).
    ~LOCKFILE_GUARD();
    LOCKFILE_GUARD(const LOCKFILE_GUARD&) = delete;
    LOCKFILE_GUARD& operator=(const LOCKFILE_GUARD&) = delete;

    // Creates (empty) or opens path and takes the lock. 0, or the platform
    // error (Win32: 32, a sharing violation; POSIX: EWOULDBLOCK) with
    // locked false and a lock held before untouched.
    int acquire(const char* path);

    // Closes the handle, deletes path (result not consulted), clears locked.
    // Always 0.
    int release(const char* path);

    // The same for a crash path: one delete, no retries, no heap (POSIX:
    // close and unlink, safe in a signal handler).
    void release_at_crash(const char* path);
};

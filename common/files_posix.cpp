/*
 * Performs single file operations through POSIX calls and leaves retrying to the caller. A failure
 * comes back as the errno value or as false, and no state is kept between calls. A directory
 * search runs from platform_search_start, which already delivers the first name, through
 * platform_search_next until it returns false, to platform_search_close. A lock lasts as long as
 * the descriptor that platform_lock_file hands out stays open, so the caller must keep it.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/files.h"
#include "common/files_backend.h"
#include "common/strings.h"

// Streams of the wrapper's own are close-on-exec ("e"), so a task never holds
// them; the mode is otherwise passed on as given.
static FILE* open_close_on_exec(const char* path, const char* mode) {
    char own_mode[32];
    // The bound of 31 keeps one of the 32 bytes free for the "e" appended next.
    copy_truncated(own_mode, mode, sizeof own_mode - 1);
    if (!strchr(own_mode, 'e')) append_truncated(own_mode, "e", sizeof own_mode);
    return fopen(path, own_mode);
}

FILE* platform_open_file(const char* path, const char* mode) { return open_close_on_exec(path, mode); }

// POSIX has no share modes: a retry is the same open.
FILE* platform_open_file_shared(const char* path, const char* mode) {
    return open_close_on_exec(path, mode);
}

int platform_rename(const char* old_path, const char* new_path) {
    if (rename(old_path, new_path) == 0) return 0;
    return errno;
}

bool platform_delete_file(const char* path) { return unlink(path) == 0; }

bool platform_file_status(const char* path, bool& is_directory, bool& is_regular, double& size) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    is_directory = S_ISDIR(st.st_mode);
    is_regular = S_ISREG(st.st_mode);
    size = (double)st.st_size;
    return true;
}

// Like CopyFileA: dst is created or truncated and written in place.
int platform_copy_file(const char* src, const char* dst) {
    int in = open(src, O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st;
    if (fstat(in, &st) != 0) {
        // errno is saved first because close may overwrite it.
        int error = errno;
        close(in);
        return error;
    }
    // Opening a directory read-only succeeds, so it has to be refused here, before dst is created
    // or truncated.
    if (S_ISDIR(st.st_mode)) {
        close(in);
        return EISDIR;
    }
    // The permission bits of src, less the umask, apply only when dst is created; an existing dst
    // keeps its own.
    int out = open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        int error = errno;
        close(in);
        return error;
    }
    int error = 0;
    char buf[65536];
    while (!error) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // An interrupted read leaves error at 0, so the loop simply reads again.
            if (errno != EINTR) error = errno;
            continue;
        }
        // write may take less than asked: with n = 65536 and a first write of 40000, the next one
        // sends the remaining 25536 bytes from buf + 40000.
        for (ssize_t done = 0; done < n && !error;) {
            ssize_t w = write(out, buf + done, (size_t)(n - done));
            if (w >= 0)
                done += w;
            else if (errno != EINTR)
                error = errno;
        }
    }
    close(in);
    // close can report a write error that was delayed until now; an earlier error takes
    // precedence.
    if (close(out) != 0 && !error) error = errno;
    return error;
}

bool platform_modification_time(const char* path, int64_t& mtime) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    mtime = (int64_t)st.st_mtime;
    return true;
}

bool platform_file_stamp(const char* path, FILE_STAMP& out) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    out.size = (uint64_t)st.st_size;
    // Widened to 64 bits before multiplying; 5 s and 250 ns give 5000000250.
    out.modified_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + (int64_t)st.st_mtim.tv_nsec;
    out.file_id = (uint64_t)st.st_ino;
    out.volume_id = (uint64_t)st.st_dev;
    return true;
}

bool platform_current_directory(char* out, size_t size) { return getcwd(out, size) != nullptr; }

static bool read_name(DIR* dir, char* name, size_t size) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (!entry) return false;
    // The name is copied out because a later readdir on the same stream may overwrite the entry.
    copy_truncated(name, entry->d_name, size);
    return true;
}

PLATFORM_SEARCH_HANDLE platform_search_start(const char* directory, char* name, size_t size) {
    DIR* dir = opendir(directory);  // glibc opens directories close-on-exec
    if (!dir) return PLATFORM_INVALID_SEARCH;
    if (!read_name(dir, name, size)) {
        // The caller gets no handle on this path, so the stream must be closed here.
        closedir(dir);
        return PLATFORM_INVALID_SEARCH;
    }
    return (PLATFORM_SEARCH_HANDLE)dir;
}

bool platform_search_next(PLATFORM_SEARCH_HANDLE search, char* name, size_t size) {
    return read_name((DIR*)search, name, size);
}

void platform_search_close(PLATFORM_SEARCH_HANDLE search) { closedir((DIR*)search); }

// flock belongs to the open file description: a second open of the file, in
// this process or another, cannot take it while this descriptor is open.
int platform_lock_file(const char* path, PLATFORM_HANDLE& handle) {
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        return error;
    }
    // Set only on success; the descriptor stays open because closing it would give up the lock.
    handle = fd;
    return 0;
}

void platform_close_handle(PLATFORM_HANDLE handle) { close(handle); }

// POSIX file-system calls of the ZIP engine.
#include "zip/zip_fs_private.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

// Wraps POSIX calls for the engine in two groups: some work on an open stream, the others on a
// path. Streams start as descriptors from open(), which takes the close-on-exec and no-follow
// flags, and fdopen() then hands ownership to the FILE. Size and truncate go beneath stdio to the
// descriptor, so they flush first. Failures come back as return values, and nothing is kept
// between calls.
static_assert(sizeof(off_t) == 8, "the ZIP engine needs 64-bit file offsets");

FILE* zip_fs_open_read(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

FILE* zip_fs_open_write(const char* path) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    int fd = open(path, flags, 0666);
    if (fd < 0 && errno == ELOOP) {
        // A link in the final place: replace it rather than write through it.
        if (unlink(path) != 0) return nullptr;
        // O_NOFOLLOW is still set, so a link put back after the unlink makes this open fail too.
        fd = open(path, flags, 0666);
    }
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
}

bool zip_fs_seek(FILE* f, uint64_t offset) {
    // off_t is signed: a larger offset would turn negative in the cast.
    if (offset > (uint64_t)INT64_MAX) return false;
    return fseeko(f, (off_t)offset, SEEK_SET) == 0;
}

int64_t zip_fs_tell(FILE* f) {
    return (int64_t)ftello(f);
}

int64_t zip_fs_size(FILE* f) {
    struct stat st;
    if (fflush(f) != 0 || fstat(fileno(f), &st) != 0) return -1;
    return (int64_t)st.st_size;
}

bool zip_fs_truncate(FILE* f, uint64_t size) {
    // Bytes still buffered would otherwise be written after the cut and could lengthen the file
    // again.
    if (fflush(f) != 0) return false;
    return ftruncate(fileno(f), (off_t)size) == 0;
}

static ZIP_PATH_KIND kind_of(mode_t mode) {
    if (S_ISREG(mode)) return ZIP_PATH_FILE;
    if (S_ISDIR(mode)) return ZIP_PATH_DIRECTORY;
    if (S_ISLNK(mode)) return ZIP_PATH_LINK;
    return ZIP_PATH_OTHER;
}

bool zip_fs_status(const char* path, ZIP_FILE_STATUS& status) {
    struct stat st;
    // stat() resolves links, so kind is never ZIP_PATH_LINK here.
    if (stat(path, &st) != 0) return false;
    status.kind = kind_of(st.st_mode);
    status.size = (uint64_t)st.st_size;
    status.mtime = (int64_t)st.st_mtime;
    // Unix mode in the high half, the MS-DOS directory bit in the low byte.
    status.attributes = ((uint32_t)st.st_mode << 16) | (S_ISDIR(st.st_mode) ? 0x10u : 0u);
    return true;
}

ZIP_PATH_KIND zip_fs_path_kind(const char* path) {
    struct stat st;
    // Any lstat() failure counts as missing, even a directory that may not be searched.
    if (lstat(path, &st) != 0) return ZIP_PATH_MISSING;
    return kind_of(st.st_mode);
}

bool zip_fs_make_directory(const char* path) {
    if (mkdir(path, 0777) == 0) return true;
    // lstat() may overwrite errno; the caller should see why mkdir() failed.
    int err = errno;
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = err;
    return false;
}

bool zip_fs_remove(const char* path) {
    return unlink(path) == 0;
}

bool zip_fs_set_mtime(const char* path, int64_t mtime) {
    struct timeval times[2];
    times[0].tv_sec = (time_t)mtime;
    times[0].tv_usec = 0;
    times[1] = times[0];
    return utimes(path, times) == 0;
}

bool zip_fs_set_unix_mode(const char* path, uint32_t mode) {
    // The mask drops setuid, setgid and sticky bits: 04755 becomes 0755.
    return chmod(path, (mode_t)(mode & 0777)) == 0;
}

int zip_fs_host_system() {
    return 3;
}

bool zip_fs_local_time(int64_t seconds, struct tm& out) {
    time_t t = (time_t)seconds;
    return localtime_r(&t, &out) != nullptr;
}

int64_t zip_fs_from_local_time(struct tm& local) {
    // -1 makes mktime() work out itself whether daylight saving time applies; it also normalizes
    // the caller's struct.
    local.tm_isdst = -1;
    return (int64_t)mktime(&local);
}

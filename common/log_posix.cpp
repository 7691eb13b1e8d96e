#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log_backend.h"

bool standard_error_ends_line() {
    struct stat st;
    if (fstat(STDERR_FILENO, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
    // Standard error is open for appending only: the file is read through a
    // descriptor of its own.
    int fd = open("/proc/self/fd/2", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char last = '\n';
    bool read_one = pread(fd, &last, 1, st.st_size - 1) == 1;
    close(fd);
    return !read_one || last == '\n';
}

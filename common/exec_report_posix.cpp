/*
 * Carries the errno of a failed exec from child to parent over a close-on-exec pipe.
 */
#include "common/exec_report.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool EXEC_REPORT::open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

void EXEC_REPORT::fail(int error) const {
    ssize_t ignored = write(write_end.get(), &error, sizeof(error));
    (void)ignored;
    _exit(127);
}

bool EXEC_REPORT::child_failed(int& child_errno) {
    // Must come before the read: while the parent holds a write end, end of file never arrives.
    write_end.reset();
    int error = 0;
    ssize_t n;
    do {
        n = read(read_end.get(), &error, sizeof(error));
    } while (n < 0 && errno == EINTR);
    read_end.reset();
    if (n != (ssize_t)sizeof(error)) return false;
    child_errno = error;
    return true;
}

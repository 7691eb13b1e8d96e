// Wake events on Linux: an eventfd raised by a write of 1 (async-signal
// safe), waited on with poll beside a pidfd of the child.
#include "common/wake_event.h"

#include <atomic>

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/log.h"
#include "common/process.h"

bool WAKE_EVENT::open() {
    close();
    handle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return handle >= 0;
}

bool WAKE_EVENT::is_open() const { return handle >= 0; }

void WAKE_EVENT::raise() const {
    if (handle < 0) return;
    int saved = errno;
    uint64_t one = 1;
    // A counter already at its limit is raised anyway.
    ssize_t ignored = write(handle, &one, sizeof(one));
    (void)ignored;
    errno = saved;
}

void WAKE_EVENT::close() {
    if (handle >= 0) ::close(handle);
    handle = -1;
}

WAKE_REASON wait_for_end_or_wake(PLATFORM_HANDLE process_end, const WAKE_EVENT& event, double seconds) {
    struct pollfd fds[2];
    // poll passes over negative descriptors.
    fds[0].fd = process_end;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    fds[1].fd = event.handle;
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    int n = poll(fds, 2, (int)wait_milliseconds(seconds));
    if (n < 0) {
        if (errno == EINTR) return WAKE_EVENT_RAISED;
        // Out of kernel memory: the deadline still holds, so no caller spins.
        noxta_sleep_for(seconds);
        return WAKE_DEADLINE;
    }
    if (fds[1].revents & POLLIN) {
        uint64_t count;
        ssize_t ignored = read(event.handle, &count, sizeof(count));
        (void)ignored;
    }
    if (fds[0].revents) return WAKE_PROCESS_ENDED;
    if (fds[1].revents & POLLIN) return WAKE_EVENT_RAISED;
    return WAKE_DEADLINE;
}

PLATFORM_HANDLE open_process_end_handle(uint32_t pid) {
    if (pid == 0 || pid > 0x7fffffffu) return -1;
    // glibc 2.36 has no wrapper of its own in every build; the call is the
    // same. Close-on-exec by default.
    long fd = syscall(SYS_pidfd_open, (pid_t)pid, 0);
    if (fd >= 0) return (int)fd;
    // ESRCH: that process is gone. Anything else (ENOSYS before Linux 5.3, a
    // seccomp policy's EPERM, no descriptor left) leaves the waits to their
    // deadlines: said once, since it holds for every later task as well.
    static std::atomic<bool> told{false};
    if (errno != ESRCH && !told.exchange(true)) {
        log_line("pidfd_open: %s; a task's end is seen at the next poll (within a second), not at once\n",
                 strerror(errno));
    }
    return -1;
}

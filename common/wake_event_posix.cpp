// Wake events on Linux: an eventfd raised by a write of 1 (async-signal
// safe), waited on with poll beside a pidfd of the child, or with epoll in
// a set kept between waits.
#include "common/wake_event.h"

#include <atomic>

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/epoll.h>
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

namespace {

// Takes the count of an event that was seen raised.
void take_raise(const WAKE_EVENT& event) {
    uint64_t count;
    ssize_t ignored = read(event.handle, &count, sizeof(count));
    (void)ignored;
}

// Puts fd in the set in place of watched (negative: none). False when the
// system refuses the new one.
bool watch(int set, int fd, PLATFORM_HANDLE& watched) {
    if (fd == watched) return true;
    // One closed meanwhile has left the set by itself: a refusal is fine.
    if (watched >= 0) epoll_ctl(set, EPOLL_CTL_DEL, watched, nullptr);
    watched = -1;
    if (fd < 0) return true;
    struct epoll_event e;
    memset(&e, 0, sizeof(e));
    e.events = EPOLLIN;
    e.data.fd = fd;
    if (epoll_ctl(set, EPOLL_CTL_ADD, fd, &e) != 0) return false;
    watched = fd;
    return true;
}

}  // namespace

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
    if (fds[1].revents & POLLIN) take_raise(event);
    if (fds[0].revents) return WAKE_PROCESS_ENDED;
    if (fds[1].revents & POLLIN) return WAKE_EVENT_RAISED;
    return WAKE_DEADLINE;
}

WAKE_REASON WAKE_WAITER::wait(PLATFORM_HANDLE process_end, const WAKE_EVENT& event, double seconds) {
    if (!failed && set < 0) failed = (set = epoll_create1(EPOLL_CLOEXEC)) < 0;
    if (!failed && !(watch(set, process_end, watched_end) && watch(set, event.handle, watched_event))) {
        // Out of kernel memory, say: the plain wait from here on.
        close();
        failed = true;
    }
    if (failed) return wait_for_end_or_wake(process_end, event, seconds);
    struct epoll_event ready[2];
    int n = epoll_wait(set, ready, 2, (int)wait_milliseconds(seconds));
    if (n < 0) {
        if (errno == EINTR) return WAKE_EVENT_RAISED;
        noxta_sleep_for(seconds);
        return WAKE_DEADLINE;
    }
    bool ended = false, raised = false;
    for (int i = 0; i < n; i++) {
        ended = ended || (process_end >= 0 && ready[i].data.fd == process_end);
        raised = raised || (event.handle >= 0 && ready[i].data.fd == event.handle);
    }
    if (raised) take_raise(event);
    if (ended) return WAKE_PROCESS_ENDED;
    return raised ? WAKE_EVENT_RAISED : WAKE_DEADLINE;
}

void WAKE_WAITER::close() {
    if (set >= 0) ::close(set);
    set = watched_end = watched_event = -1;
    failed = false;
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

// The timer's alarm on Linux: a futex wait on one 32-bit word, the
// segment's bell count when the client rings (a shared futex: the client
// wakes it from its own process), else a word of this process.
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/process.h"
#include "runtime/runtime_platform.h"

namespace {

timespec timespec_of(double seconds) {
    timespec t;
    t.tv_sec = (time_t)seconds;
    t.tv_nsec = (long)((seconds - (double)t.tv_sec) * 1e9);
    if (t.tv_nsec >= 1000000000L) t.tv_nsec = 999999999L;
    return t;
}

}  // namespace

bool TIMER_ALARM::open(const SHMEM_SEGMENT& segment) {
    bell_word = segment.bell ? &segment.bell->rings : nullptr;
    return true;
}

bool TIMER_ALARM::is_open() const { return true; }

void TIMER_ALARM::close() { bell_word = nullptr; }

uint32_t TIMER_ALARM::rings() const { return __atomic_load_n(bell_word ? bell_word : &own_word, __ATOMIC_ACQUIRE); }

bool TIMER_ALARM::wait(uint32_t seen, double seconds) {
    uint32_t* word = bell_word ? bell_word : &own_word;
    double deadline = monotonic_seconds() + seconds;
    for (;;) {
        if (__atomic_load_n(word, __ATOMIC_ACQUIRE) != seen) return true;
        double left = deadline - monotonic_seconds();
        if (left <= 0) return false;
        timespec timeout = timespec_of(left);
        // Not FUTEX_PRIVATE_FLAG: the bell's word is shared with the client.
        long r = syscall(SYS_futex, word, FUTEX_WAIT, seen, &timeout, nullptr, 0);
        // A wake, a moved word, a signal or the time: looked at again. Any
        // other refusal would return at once for ever: sleep instead.
        if (r != 0 && errno != EAGAIN && errno != EINTR && errno != ETIMEDOUT) {
            noxta_sleep_for(left);
            return __atomic_load_n(word, __ATOMIC_ACQUIRE) != seen;
        }
    }
}

void TIMER_ALARM::ring() {
    uint32_t* word = bell_word ? bell_word : &own_word;
    __atomic_fetch_add(word, 1, __ATOMIC_RELEASE);
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Child ends on POSIX: a SIGCHLD handler that adds one to a counter (a
// lock-free atomic, safe in a handler). SA_NOCLDSTOP leaves out the stops
// and continues of a suspension; SA_RESTART keeps the calls of other
// threads going where the system allows.
#include "common/child_ends.h"

#include <atomic>
#include <cstring>

#include <signal.h>

namespace {

// 0 until the handler is installed; then counts from 1, skipping 0 when it
// wraps, so that 0 always means "not counted".
std::atomic<uint32_t> ends{0};

void count_end(int) {
    if (ends.fetch_add(1) + 1 == 0) ends.fetch_add(1);
}

}  // namespace

bool count_child_ends() {
    static_assert(std::atomic<uint32_t>::is_always_lock_free, "the handler needs a lock-free counter");
    if (ends.load() != 0) return true;
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = count_end;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    if (sigaction(SIGCHLD, &sa, nullptr) != 0) return false;
    // From 0 to 1, unless an end has come in since the handler was set.
    uint32_t none = 0;
    ends.compare_exchange_strong(none, 1);
    return true;
}

uint32_t child_end_count() { return ends.load(); }

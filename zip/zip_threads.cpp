// The engine's thread count and its thread group; the platform parts are in
// zip_threads_posix.cpp and zip_threads_win32.cpp.
#include "zip/zip_threads.h"

#include <algorithm>
#include <system_error>

int zip_usable_cpus() {
    int cpus = zip_affinity_cpus();
    int quota = zip_cgroup_cpu_limit("");
    if (quota > 0) cpus = std::min(cpus, quota);
    return std::max(cpus, 1);
}

int zip_thread_count(int allowed, uint64_t work) {
    int n = std::max(allowed, 1);
    n = std::min(n, zip_usable_cpus());
    n = std::min(n, ZIP_MAX_THREADS);
    if ((uint64_t)n > work) n = (int)std::max<uint64_t>(work, 1);
    return n;
}

struct THREAD_START {
    void (*work)(void*);
    void* argument;
    ZIP_THREAD_PRIORITY priority;
};

static void run_at_priority(THREAD_START start) {
    zip_take_priority(start.priority);
    start.work(start.argument);
}

bool ZIP_THREAD_GROUP::start(void (*work)(void*), void* argument) {
    if (threads.empty()) priority = zip_caller_priority();
    try {
        threads.emplace_back(run_at_priority, THREAD_START{work, argument, priority});
    } catch (const std::system_error&) {
        return false;  // out of threads: the caller goes on with fewer
    }
    return true;
}

void ZIP_THREAD_GROUP::join() {
    for (std::thread& t : threads) t.join();
    threads.clear();
}

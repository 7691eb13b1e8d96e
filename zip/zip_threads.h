// How many threads the ZIP engine uses and how they run: no more than the
// caller allows, the processors this process may run on and the work, and
// each at the scheduling priority of the thread that started it, so that
// an idle-priority wrapper packs at idle priority too.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

// The most threads the engine starts for one archive, whatever it is
// allowed; it bounds the memory of the block ring (see zip_create.cpp).
const int ZIP_MAX_THREADS = 16;

// The processors this process may run on: the CPUs of its affinity mask,
// and no more than its CPU quota allows (Linux cgroups, rounded up). At
// least 1. Any thread may call it; it reads the system each time.
int zip_usable_cpus();

// The CPUs of the affinity mask alone (at least 1).
int zip_affinity_cpus();

// The CPU quota of the cgroups that hold this process, in whole CPUs
// rounded up (a quota of 1.5 CPUs gives 2), the tightest of the process's
// cgroup and its parents; 0 when there is none or it cannot be read.
// root is prefixed to every path read ("/proc/self/cgroup",
// "/proc/self/mountinfo" and the cgroup files), "" for the real system;
// tests pass a directory holding copies. Win32 has no such quota: 0.
int zip_cgroup_cpu_limit(const char* root);

// The threads to use: allowed (values below 1 count as 1), capped by
// zip_usable_cpus(), by work units and by ZIP_MAX_THREADS; at least 1.
int zip_thread_count(int allowed, uint64_t work);

// The scheduling priority of the thread that captured it, as the platform
// names it (Win32: GetThreadPriority; POSIX: the policy and nice value that
// a new thread inherits anyway).
struct ZIP_THREAD_PRIORITY {
    int value = 0;
    bool known = false;
};

// The calling thread's priority.
ZIP_THREAD_PRIORITY zip_caller_priority();
// Gives the calling thread that priority (nothing when it is not known).
// Win32 needs it: a new thread starts at THREAD_PRIORITY_NORMAL whatever
// its creator's priority is. POSIX threads inherit it and nothing is done.
void zip_take_priority(const ZIP_THREAD_PRIORITY& priority);

// Threads started by one thread, each running at that thread's priority.
// start() and join() are called by the thread that owns the group.
struct ZIP_THREAD_GROUP {
    std::vector<std::thread> threads;
    ZIP_THREAD_PRIORITY priority;

    // Starts one thread running work(argument); false when no thread
    // could be started (the caller then does the work itself).
    bool start(void (*work)(void*), void* argument);
    // Waits for every thread started.
    void join();
};

// Win32: the process affinity mask, and thread priorities, which a new
// thread does not inherit (it starts at THREAD_PRIORITY_NORMAL).
#include "zip/zip_threads.h"

#include <windows.h>

int zip_affinity_cpus() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    int n = 0;
    for (; process; process &= process - 1) n++;
    return n > 0 ? n : 1;
}

int zip_cgroup_cpu_limit(const char*) { return 0; }

ZIP_THREAD_PRIORITY zip_caller_priority() {
    ZIP_THREAD_PRIORITY p;
    int value = GetThreadPriority(GetCurrentThread());
    if (value != THREAD_PRIORITY_ERROR_RETURN) {
        p.value = value;
        p.known = true;
    }
    return p;
}

void zip_take_priority(const ZIP_THREAD_PRIORITY& priority) {
    if (priority.known) SetThreadPriority(GetCurrentThread(), priority.value);
}

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/process_tree_backend.h"

long clock_ticks_per_second() {
    static long ticks = 0;
    if (ticks == 0) {
        long t = sysconf(_SC_CLK_TCK);
        ticks = t > 0 ? t : 100;
    }
    return ticks;
}

static bool read_stat_at(int proc_fd, const char* name, PROC_STAT_FIELDS& out) {
    char path[64];
    size_t n = strlen(name);
    if (n + 6 > sizeof path) return false;
    memcpy(path, name, n);
    memcpy(path + n, "/stat", 6);
    int fd = openat(proc_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[1024];
    ssize_t got = read(fd, buf, sizeof buf);
    close(fd);
    return got > 0 && parse_proc_stat(buf, (size_t)got, out);
}

bool read_proc_stat(uint32_t pid, PROC_STAT_FIELDS& out) {
    char name[32];
    snprintf(name, sizeof name, "/proc/%u", pid);
    return read_stat_at(AT_FDCWD, name, out);
}

void platform_read_process_table(PROCESS_TABLE& table) {
    DIR* proc = opendir("/proc");  // glibc opens it close-on-exec
    if (!proc) return;
    int proc_fd = dirfd(proc);
    double tick = 1.0 / (double)clock_ticks_per_second();
    while (struct dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        PROC_STAT_FIELDS f;
        if (!read_stat_at(proc_fd, entry->d_name, f)) continue;  // gone meanwhile
        // A process's reaped children count as its own time, so that work
        // done by helpers that have ended is still charged to the tree.
        add_process_record(table, f.pid, f.parent_pid, (double)(f.utime + f.cutime) * tick,
                           (double)(f.stime + f.cstime) * tick);
        if (f.state == 'Z' || f.state == 'X') table[f.pid].exited = true;
    }
    closedir(proc);
}

bool platform_become_child_subreaper() { return prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

bool platform_reap_child(uint32_t pid, double& seconds) {
    int status;
    struct rusage usage;
    pid_t reaped = wait4((pid_t)pid, &status, WNOHANG, &usage);
    if (reaped != (pid_t)pid) return false;
    seconds = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
              (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
    return true;
}

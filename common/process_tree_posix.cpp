/*
 * Fills a PROCESS_TABLE from /proc, either by scanning every numeric directory or by walking down
 * from one root through the kernel's lists of children. Both ways parse a stat line and store it
 * with add_proc_stat_record, leaving child links to link_children. Processes may vanish between
 * two steps, so an unreadable one is skipped rather than treated as an error. Ended children are
 * first looked for without reaping, then reaped one at a time through child_has_ended.
 */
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
#include <string>
#include <vector>

#include "common/process.h"
#include "common/process_tree_backend.h"

long clock_ticks_per_second() {
    static long ticks = 0;
    if (ticks == 0) {
        long t = sysconf(_SC_CLK_TCK);
        // The fallback also keeps the divisor above zero when sysconf fails.
        ticks = t > 0 ? t : 100;
    }
    return ticks;
}

// name is either an entry relative to proc_fd or an absolute path, for which openat ignores the
// descriptor.
static bool read_stat_at(int proc_fd, const char* name, PROC_STAT_FIELDS& out) {
    char path[64];
    size_t n = strlen(name);
    // The 6 bytes are "/stat" with its terminating zero.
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

void proc_stat_seconds(const PROC_STAT_FIELDS& f, double& user, double& kernel) {
    double tick = 1.0 / (double)clock_ticks_per_second();
    // A process's reaped children count as its own time, so that work done
    // by helpers that have ended is still charged to the tree.
    user = (double)(f.utime + f.cutime) * tick;
    // At 100 ticks per second, stime 120 and cstime 30 give 1.5 seconds.
    kernel = (double)(f.stime + f.cstime) * tick;
}

double proc_stat_cpu_seconds(const PROC_STAT_FIELDS& f) {
    double user, kernel;
    proc_stat_seconds(f, user, kernel);
    return user + kernel;
}

// Callers check that the pid is not in the table yet: add_process_record would keep an existing
// record's times, while the lines after it would overwrite its state, start time and group.
void add_proc_stat_record(PROCESS_TABLE& table, const PROC_STAT_FIELDS& f) {
    double user, kernel;
    proc_stat_seconds(f, user, kernel);
    add_process_record(table, f.pid, f.parent_pid, user, kernel);
    PROCESS_RECORD& r = table[f.pid];
    r.exited = f.state == 'Z' || f.state == 'X';
    r.start_time = f.start_time;
    r.group_id = f.group_id;
}

bool read_process_record(uint32_t pid, PROCESS_RECORD& out) {
    PROC_STAT_FIELDS f;
    if (!read_proc_stat(pid, f) || f.state == 'Z' || f.state == 'X') return false;
    // A table of one entry serves to convert the fields just as the snapshots do; out is written
    // only on success.
    PROCESS_TABLE table;
    add_proc_stat_record(table, f);
    out = table[pid];
    return true;
}

void platform_read_process_table(PROCESS_TABLE& table) {
    DIR* proc = opendir("/proc");  // glibc opens it close-on-exec
    if (!proc) return;
    int proc_fd = dirfd(proc);
    while (struct dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        PROC_STAT_FIELDS f;
        if (!read_stat_at(proc_fd, entry->d_name, f)) continue;  // gone meanwhile
        if (!table.count(f.pid)) add_proc_stat_record(table, f);
    }
    closedir(proc);
}

bool platform_become_child_subreaper() { return prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

bool platform_reap_child(uint32_t pid, double& seconds) {
    CHILD_EXIT exit;
    // The range check comes before the cast, as wait4 gives negative ids group meanings.
    if (pid > 0x7fffffffu || !child_has_ended((PLATFORM_HANDLE)pid, exit)) return false;
    seconds = exit.cpu_seconds;
    return true;
}

bool platform_has_ended_children() {
    siginfo_t info;
    // With WNOHANG, waitid also returns 0 when no child has ended, so a si_pid still zero
    // afterwards is what tells the two cases apart.
    info.si_pid = 0;
    // ECHILD: no children at all.
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid != 0;
}

// The children of every thread of pid, from /proc/<pid>/task/<tid>/children
// (a child belongs to the thread that started it). False when the kernel
// offers no such file.
static bool read_children(uint32_t pid, std::vector<uint32_t>& out) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%u/task", pid);
    DIR* tasks = opendir(path);
    if (!tasks) return false;
    bool any_file = false;
    while (struct dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        char file[300];  // room for any directory entry name
        snprintf(file, sizeof file, "/proc/%u/task/%s/children", pid, entry->d_name);
        int fd = open(file, O_RDONLY | O_CLOEXEC);
        // The thread may have ended since the directory was read; any_file stays false only if no
        // thread's list could be opened.
        if (fd < 0) continue;
        any_file = true;
        char buf[4096];
        std::string text;
        ssize_t got;
        while ((got = read(fd, buf, sizeof buf)) > 0) text.append(buf, (size_t)got);
        close(fd);
        const char* p = text.c_str();
        char* end;
        // strtoul leaves end at p once no number remains: "12 34 " yields 12, then 34, then stops.
        for (unsigned long child = strtoul(p, &end, 10); end != p; child = strtoul(p, &end, 10)) {
            out.push_back((uint32_t)child);
            p = end;
        }
    }
    closedir(tasks);
    return any_file;
}

// Breadth first: read_children appends to the queue being walked, so the loop uses an index and
// copies the pid, since growth may move the elements.
bool platform_read_process_subtree(uint32_t root, PROCESS_TABLE& table) {
    std::vector<uint32_t> queue(1, root);
    for (size_t i = 0; i < queue.size(); i++) {
        uint32_t pid = queue[i];
        if (table.count(pid)) continue;  // a reused id seen twice
        PROC_STAT_FIELDS f;
        if (!read_proc_stat(pid, f)) continue;  // gone meanwhile
        add_proc_stat_record(table, f);
        // Only a failure at the root sends the caller to the full scan. Further down it is taken
        // as a process that ended after its stat line was read, and its record stays.
        if (!read_children(pid, queue) && i == 0) return false;
    }
    return true;
}

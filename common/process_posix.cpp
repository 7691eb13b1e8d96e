/*
 * Tells the time, sleeps, measures CPU use, checks whether a process still runs and sends the
 * signals that kill, stop or resume it. A process handle here is simply its pid. CPU time comes
 * from getrusage for the caller, from /proc for another process and from wait4 for a child that
 * has ended. child_has_ended reaps the child it reports, so each end is reported once.
 */
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "common/process.h"
#include "common/process_backend.h"
#include "common/process_tree_backend.h"

double platform_wall_clock_seconds() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

double platform_monotonic_seconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void platform_sleep_milliseconds(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    struct timespec left;
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep writes the unslept time back into left, so the loop sleeps only the
    // rest and a signal neither shortens nor restarts the wait.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

PLATFORM_HANDLE current_process_handle() { return (PLATFORM_HANDLE)getpid(); }

uint32_t current_thread_id() { return (uint32_t)gettid(); }

static double rusage_seconds(const struct rusage& usage) {
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
           (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
}

// Both branches count the process's own time without its reaped children, unlike
// proc_stat_cpu_seconds. On -1 seconds is left unchanged.
int process_cpu_seconds(PLATFORM_HANDLE process, double& seconds) {
    if (process == getpid()) {
        struct rusage usage;
        if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
        seconds = rusage_seconds(usage);
        return 0;
    }
    PROC_STAT_FIELDS fields;
    if (process <= 0 || !read_proc_stat((uint32_t)process, fields)) return -1;
    seconds = (double)(fields.utime + fields.stime) / (double)clock_ticks_per_second();
    return 0;
}

bool child_has_ended(PLATFORM_HANDLE process, CHILD_EXIT& exit) {
    if (process <= 0) return false;
    int wstatus;
    struct rusage usage;
    pid_t reaped;
    do {
        reaped = wait4((pid_t)process, &wstatus, WNOHANG, &usage);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != (pid_t)process) return false;
    exit.cpu_seconds = rusage_seconds(usage);
    exit.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    // Shell convention: a child killed by SIGKILL (9) gives 137, one that exits with 3 gives 3.
    exit.status = exit.signal ? 128 + exit.signal : WEXITSTATUS(wstatus);
    return true;
}

// kill() gives 0 and negative ids group meanings: only a single process's id
// is signalled.
static bool is_single_process(uint32_t pid) { return pid != 0 && pid <= 0x7fffffffu; }

PROCESS_STATE process_state(uint32_t pid) {
    if (!is_single_process(pid)) return PROCESS_GONE;
    // Signal 0 delivers nothing and only tests the id; EPERM still proves that the process exists.
    // A zombie passes this test too, hence the look at its state below.
    bool ours = kill((pid_t)pid, 0) == 0;
    if (!ours && errno != EPERM) return PROCESS_GONE;
    PROC_STAT_FIELDS fields;
    if (read_proc_stat(pid, fields) && (fields.state == 'Z' || fields.state == 'X')) return PROCESS_GONE;
    return ours ? PROCESS_ALIVE : PROCESS_NOT_OURS;
}

void terminate_pids(const std::vector<uint32_t>& pids) {
    for (uint32_t pid : pids)
        if (is_single_process(pid)) kill((pid_t)pid, SIGKILL);
}

int pause_or_resume_threads(const std::vector<uint32_t>& pids, uint32_t skip_thread_id,
                            bool resume, bool honour_exemptions) {
    (void)honour_exemptions;  // the exempt threads are the caller's own, never signalled
    for (uint32_t pid : pids) {
        // Stopping the caller itself would freeze this loop before it reached the remaining pids.
        if (!is_single_process(pid) || (pid_t)pid == getpid() || pid == skip_thread_id) continue;
        kill((pid_t)pid, resume ? SIGCONT : SIGSTOP);
    }
    return 0;
}

char* windows_error_text(uint32_t code, char* buf, size_t size) {
    const char* text = nullptr;
    char system_text[256];
    // A larger code would turn negative as an int; text then stays null and gives "(unknown
    // error)".
    if (code <= 0x7fffffffu) {
        // GNU strerror_r; its text for codes it does not know begins so.
        const char* t = strerror_r((int)code, system_text, sizeof system_text);
        if (t && strncmp(t, "Unknown error", 13) != 0) text = t;
    }
    return format_error_text(text, code, buf, size);
}

// Time and acting on processes and threads from outside: the wall clock, a
// fractional sleep, CPU time, killing, suspending and resuming processes,
// and the text of a platform error. All times are seconds in a double; CPU
// time is user plus kernel time. Nothing here keeps state between calls,
// except the thread filter that diagnostics installs once, and the clocks,
// which a test may replace (common/wait.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/platform.h"

// Seconds since 1970-01-01 UTC, with a fractional part: the time of day,
// for time stamps. It jumps when the host's clock is set, so no wait or
// interval is measured on it.
double wall_clock_seconds();

// Seconds of a steady clock that never goes back (Win32: the performance
// counter; POSIX: CLOCK_MONOTONIC), for measuring intervals and the clock of
// every deadline (common/wait.h); its zero is arbitrary.
double monotonic_seconds();

// Blocks the calling thread for seconds, truncated to whole milliseconds
// (below 0.001 s, and for negative values, a mere yield).
void noxta_sleep_for(double seconds);

// The whole milliseconds noxta_sleep_for sleeps for seconds.
uint32_t sleep_milliseconds(double seconds);

// The handle process_cpu_seconds takes for the calling process.
PLATFORM_HANDLE current_process_handle();

// The calling thread's identifier, as pause_or_resume_threads names threads.
uint32_t current_thread_id();

// Stores user + kernel CPU seconds of process (Win32: a handle with query
// rights; POSIX: a process id, the calling process counting all its threads).
// 0, or -1 with seconds unchanged.
int process_cpu_seconds(PLATFORM_HANDLE process, double& seconds);

// How a child process ended.
struct CHILD_EXIT {
    int status = 0;          // its exit code; POSIX: 128 + the signal when a signal ended it
    int signal = 0;          // POSIX: the signal that ended it; 0 when it exited by itself
    double cpu_seconds = 0;  // user + kernel CPU seconds, with those of its own children
                             // that it waited for (POSIX)
};

// True once the child process has ended, with exit filled in. Win32: process
// is a handle with query and synchronize rights, which stays open; POSIX: the
// pid of a child of the caller, which is reaped then, so only the first call
// after its end is true. False while it runs or when it cannot be asked.
bool child_has_ended(PLATFORM_HANDLE process, CHILD_EXIT& exit);

// Whether process pid runs, and whether it is this process's to act on.
enum PROCESS_STATE {
    PROCESS_GONE,      // no such process, or one that has ended (a zombie not yet reaped)
    PROCESS_ALIVE,     // it runs, and this process may open it (POSIX: signal it)
    PROCESS_NOT_OURS,  // it runs under another account, which keeps this process from opening it
};

// What callers make of PROCESS_NOT_OURS: the runtime's watch of its client
// and slotctl's look at a slot's lock holder or an old segment's maker take
// it as alive (a client may run under another account); the kill loops of
// process trees take it as not yet ended, since they cannot end it.
// Win32: a process that cannot be opened to wait for is asked its exit code
// with the least right, and one that refuses even that runs (an id of no
// process is refused otherwise). POSIX: a signal 0 tells, and /proc tells a
// zombie (without /proc the signal's answer stands).
PROCESS_STATE process_state(uint32_t pid);

// True while a process of this id runs, ours or not (process_state is not
// PROCESS_GONE).
inline bool process_is_running(uint32_t pid) { return process_state(pid) != PROCESS_GONE; }

// Kills each process in order (Win32: TerminateProcess with 0; POSIX:
// SIGKILL). Processes that cannot be opened, identifiers that are gone, 0 and
// (POSIX) values that are not a single process's id are passed over.
void terminate_pids(const std::vector<uint32_t>& pids);

// Suspends (resume false) or resumes every thread of every listed process,
// except skip_thread_id (0: none) and, when honour_exemptions is set, the
// threads the installed filter keeps running. 0, or -1 when the system's
// thread list cannot be read (a message on standard error). Win32 counts
// suspensions: twice suspended needs two resumes. POSIX stops and continues
// whole processes (SIGSTOP / SIGCONT, not counted); the calling process
// itself is passed over there, since stopping it would stop the caller.
int pause_or_resume_threads(const std::vector<uint32_t>& pids, uint32_t skip_thread_id,
                            bool resume, bool honour_exemptions);

// pause_or_resume_threads of {pid}, no thread skipped, no exemptions. A
// process that has exited gives 0 and nothing is done.
int pause_or_resume_process(uint32_t pid, bool resume);

// Installs the query that pause_or_resume_threads asks, when it honours
// exemptions, whether a thread may be suspended (diagnostics installs its
// own, which keeps its monitor threads running). Null: every thread may.
// Set once at start-up, before other threads use it.
typedef bool (*THREAD_SUSPENDABLE_QUERY)(uint32_t thread_id);
void set_thread_suspendable_query(THREAD_SUSPENDABLE_QUERY query);
// What the installed query says of thread_id (true when none is installed):
// for the callers that suspend threads of their own process by other means.
bool thread_may_be_suspended(uint32_t thread_id);

// Fills buf (size bytes, cut to fit, always terminated) with the system's
// text for a platform error code and " (0x<code in lower-case hex>)";
// "(unknown error)" if the system has no text. Win32: FormatMessageW's text
// as UTF-8 (it usually ends with a line break); POSIX: strerror. Returns buf.
char* windows_error_text(uint32_t code, char* buf, size_t size);

// The platform half of the runtime: its mutex, its threads and their
// suspension, and the debugger break. Shared runtime code reaches the
// operating system only through this and common/.
#pragma once

#include <cstdint>

#include "common/platform.h"
#include "link/shmem.h"

// Win32: a mutex HANDLE. POSIX: a pthread mutex on the heap. Null: none.
typedef void* RUNTIME_MUTEX;

// A thread as another thread of the process names it: Win32 a duplicated
// thread HANDLE; POSIX the pthread_t. id is the number the thread lists and
// pause_or_resume_threads use (Win32 thread id; Linux tid).
struct RUNTIME_THREAD {
    uintptr_t handle = 0;  // 0: none
    uint32_t id = 0;
};

// A new mutex, not owned; null when it cannot be made.
RUNTIME_MUTEX runtime_mutex_create();
// Waits without time-out (a null mutex is passed over).
void runtime_mutex_lock(RUNTIME_MUTEX mutex);
void runtime_mutex_unlock(RUNTIME_MUTEX mutex);

// The calling thread, in a form that stays valid for other threads (Win32:
// DuplicateHandle of the pseudo-handle, same access, not inheritable).
RUNTIME_THREAD runtime_current_thread();

// Starts body(arg) on a new thread of default stack size, running at once,
// at normal priority. 0 with id set (POSIX: 0, the thread learns its own),
// or the platform's error number.
int runtime_start_thread(void (*body)(void*), void* arg, uint32_t& id);

// Lowers thread to idle priority: Win32 THREAD_PRIORITY_IDLE; POSIX that
// thread alone at SCHED_IDLE, or nice 19 where SCHED_IDLE is refused (the
// first refusal of the process is logged).
void runtime_lower_thread_priority(const RUNTIME_THREAD& thread);

// Stops thread where it is until resumed (Win32 SuspendThread, counted;
// POSIX a dedicated signal whose handler waits without spinning, not
// counted). A thread may suspend itself; another thread then resumes it.
void runtime_suspend_thread(const RUNTIME_THREAD& thread);
void runtime_resume_thread(const RUNTIME_THREAD& thread);

// Suspends (resume false) or resumes every thread of this process except
// skip_thread_id and the diagnostics monitors' exempt threads. POSIX: the
// calling thread comes last, so that it has signalled every other first.
void runtime_pause_own_threads(uint32_t skip_thread_id, bool resume);

// Breaks into the crash report when one can be written (Win32 DebugBreak;
// POSIX SIGTRAP, only when a handler for it is installed); otherwise, and
// if the report lets the process go on, it returns.
void runtime_debug_break();

// Where the timer thread sleeps between its wakes, and the rings that cut
// the sleep short: the client's, on the segment's bell when it has one,
// and the runtime's own (ring, from any thread). POSIX: a futex word, the
// bell's count when the client rings (the runtime's own ring bumps it too),
// else a word of this process. Win32: the bell's event beside an unnamed
// event of the alarm's own.
struct TIMER_ALARM {
    uint32_t own_word = 0;
    uint32_t* bell_word = nullptr;                         // the bell's count, when the segment has a bell
    PLATFORM_HANDLE bell_event = PLATFORM_INVALID_HANDLE;  // Win32: the segment's, not owned
    PLATFORM_HANDLE own_event = PLATFORM_INVALID_HANDLE;   // Win32: owned

    TIMER_ALARM() = default;
    TIMER_ALARM(const TIMER_ALARM&) = delete;
    TIMER_ALARM& operator=(const TIMER_ALARM&) = delete;

    // Listens to segment's bell as well when it has one; the segment must
    // stay attached while the alarm is used. False when the system refuses
    // the alarm an event of its own (Win32): only the client's ring and the
    // time then end a wait.
    bool open(const SHMEM_SEGMENT& segment);
    bool is_open() const;
    void close();
    // The count a wait compares against: read it before looking at the
    // channels, so that a ring after the look always ends the next wait.
    uint32_t rings() const;
    // Sleeps for seconds, or until a ring after rings() gave seen (POSIX:
    // the count has moved; Win32: an event is set). True when a ring ended
    // it. The timer thread's.
    bool wait(uint32_t seen, double seconds);
    // Ends the wait in progress, or the next one. Any thread.
    void ring();
};

// Threads of the runtime on POSIX. Suspension of the process's own threads
// has no system call here: a dedicated signal makes the thread wait in its
// handler (sigsuspend, no spinning) until the same signal comes again with
// the hold lifted.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/log.h"
#include "common/process.h"
#include "runtime/runtime_platform.h"

namespace {

// While set, a thread that receives HOLD_SIGNAL waits in the handler.
std::atomic<bool> threads_held{false};

int hold_signal() { return SIGRTMIN + 4; }

void hold_handler(int) {
    int saved = errno;
    while (threads_held.load()) {
        sigset_t mask;
        sigprocmask(SIG_SETMASK, nullptr, &mask);
        sigdelset(&mask, hold_signal());
        sigsuspend(&mask);
    }
    errno = saved;
}

// Once per process; a second caller waits until the first has installed it.
void install_hold_handler() {
    static const bool installed = [] {
        struct sigaction sa;
        memset(&sa, 0, sizeof(sa));
        sa.sa_handler = hold_handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        return sigaction(hold_signal(), &sa, nullptr) == 0;
    }();
    (void)installed;
}

void signal_thread_id(uint32_t tid) { syscall(SYS_tgkill, getpid(), (pid_t)tid, hold_signal()); }

struct THREAD_START {
    void (*body)(void*);
    void* arg;
};

void* thread_entry(void* start) {
    THREAD_START s = *(THREAD_START*)start;
    delete (THREAD_START*)start;
    s.body(s.arg);
    return nullptr;
}

}  // namespace

RUNTIME_MUTEX runtime_mutex_create() {
    pthread_mutex_t* m = (pthread_mutex_t*)malloc(sizeof(pthread_mutex_t));
    if (m && pthread_mutex_init(m, nullptr) != 0) {
        free(m);
        m = nullptr;
    }
    return m;
}

void runtime_mutex_lock(RUNTIME_MUTEX mutex) {
    if (mutex) pthread_mutex_lock((pthread_mutex_t*)mutex);
}

void runtime_mutex_unlock(RUNTIME_MUTEX mutex) {
    if (mutex) pthread_mutex_unlock((pthread_mutex_t*)mutex);
}

RUNTIME_THREAD runtime_current_thread() {
    RUNTIME_THREAD thread;
    thread.handle = (uintptr_t)pthread_self();
    thread.id = current_thread_id();
    return thread;
}

int runtime_start_thread(void (*body)(void*), void* arg, uint32_t& id) {
    pthread_t thread;
    THREAD_START* start = new (std::nothrow) THREAD_START{body, arg};
    if (!start) return ENOMEM;
    int error = pthread_create(&thread, nullptr, thread_entry, start);
    if (error) {
        delete start;
        return error;
    }
    pthread_detach(thread);
    // The thread's own id is known only inside it; the timer records it
    // there (Linux tids are not pthread_t values).
    id = 0;
    return 0;
}

void runtime_lower_thread_priority(const RUNTIME_THREAD& thread) {
    struct sched_param param;
    memset(&param, 0, sizeof(param));
    int refused = pthread_setschedparam((pthread_t)thread.handle, SCHED_IDLE, &param);
    if (refused == 0) return;
    // Linux: a thread id names that thread alone to setpriority. The tasks
    // meet the same refusal at their launch and take nice 19 the same way.
    bool niced = setpriority(PRIO_PROCESS, (id_t)thread.id, 19) == 0;
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    if (niced) {
        log_line("SCHED_IDLE refused: %s; running at nice 19 instead\n", strerror(refused));
    } else {
        log_line("SCHED_IDLE refused: %s, and nice 19 too; running at the priority it had\n", strerror(refused));
    }
}

void runtime_suspend_thread(const RUNTIME_THREAD& thread) {
    if (!thread.handle) return;
    install_hold_handler();
    threads_held.store(true);
    pthread_kill((pthread_t)thread.handle, hold_signal());
}

void runtime_resume_thread(const RUNTIME_THREAD& thread) {
    if (!thread.handle) return;
    // Also when nothing was suspended: the signal must never meet its default action.
    install_hold_handler();
    threads_held.store(false);
    pthread_kill((pthread_t)thread.handle, hold_signal());
}

void runtime_pause_own_threads(uint32_t skip_thread_id, bool resume) {
    install_hold_handler();
    threads_held.store(!resume);
    uint32_t self = current_thread_id();
    DIR* d = opendir("/proc/self/task");
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        char* end;
        unsigned long tid = strtoul(e->d_name, &end, 10);
        if (*end || tid == 0) continue;
        if (tid == self || tid == skip_thread_id || !thread_may_be_suspended((uint32_t)tid)) continue;
        signal_thread_id((uint32_t)tid);
    }
    closedir(d);
    if (self != skip_thread_id && thread_may_be_suspended(self)) signal_thread_id(self);
}

void runtime_debug_break() {
    struct sigaction current;
    if (sigaction(SIGTRAP, nullptr, &current) != 0) return;
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) return;
    raise(SIGTRAP);
}

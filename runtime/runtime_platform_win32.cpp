/*
 * Maps the runtime's mutex, thread and suspension operations onto Win32 handles. A thread
 * describes itself once with a duplicated handle, which other threads then pass to the priority,
 * suspend and resume calls; those skip a zero handle. A new thread receives its body and argument
 * in a heap record that it frees itself.
 */
#include <windows.h>

#include <new>

#include "common/process.h"
#include "runtime/runtime_platform.h"

RUNTIME_MUTEX runtime_mutex_create() { return (RUNTIME_MUTEX)CreateMutexA(NULL, FALSE, NULL); }

void runtime_mutex_lock(RUNTIME_MUTEX mutex) {
    if (mutex) WaitForSingleObject((HANDLE)mutex, INFINITE);
}

// Win32 ties ownership to the thread and counts repeated locks, so the locking thread must unlock
// once per lock.
void runtime_mutex_unlock(RUNTIME_MUTEX mutex) {
    if (mutex) ReleaseMutex((HANDLE)mutex);
}

RUNTIME_THREAD runtime_current_thread() {
    RUNTIME_THREAD thread;
    HANDLE h = NULL;
    // If duplication fails, handle stays 0 and only id is usable.
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &h, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
        thread.handle = (uintptr_t)h;
    }
    thread.id = (uint32_t)GetCurrentThreadId();
    return thread;
}

namespace {

struct THREAD_START {
    void (*body)(void*);
    void* arg;
};

DWORD WINAPI thread_entry(LPVOID start) {
    // Copied first so the record can be freed before body, which may never return.
    THREAD_START s = *(THREAD_START*)start;
    delete (THREAD_START*)start;
    s.body(s.arg);
    return 0;
}

}  // namespace

int runtime_start_thread(void (*body)(void*), void* arg, uint32_t& id) {
    DWORD thread_id = 0;
    THREAD_START* start = new (std::nothrow) THREAD_START{body, arg};
    if (!start) return ERROR_NOT_ENOUGH_MEMORY;
    HANDLE h = CreateThread(NULL, 0, thread_entry, start, 0, &thread_id);
    if (!h) {
        int error = (int)GetLastError();
        // No thread started, so the record is still ours to free.
        delete start;
        return error;
    }
    // The thread runs for the life of the process; its handle is not needed.
    CloseHandle(h);
    id = (uint32_t)thread_id;
    return 0;
}

void runtime_lower_thread_priority(const RUNTIME_THREAD& thread) {
    if (thread.handle) SetThreadPriority((HANDLE)thread.handle, THREAD_PRIORITY_IDLE);
}

void runtime_suspend_thread(const RUNTIME_THREAD& thread) {
    if (thread.handle) SuspendThread((HANDLE)thread.handle);
}

// Takes one off the suspend count: after two suspends, one resume leaves the thread stopped.
void runtime_resume_thread(const RUNTIME_THREAD& thread) {
    if (thread.handle) ResumeThread((HANDLE)thread.handle);
}

void runtime_pause_own_threads(uint32_t skip_thread_id, bool resume) {
    pause_or_resume_threads({(uint32_t)GetCurrentProcessId()}, skip_thread_id, resume, true);
}

void runtime_debug_break() { DebugBreak(); }

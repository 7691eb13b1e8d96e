/*
 * Reads clocks and process states through the Win32 API, and ends or pauses processes chosen by
 * pid. FILETIME values pass through the helpers of common/filetime.h, with one conversion for
 * dates and another for spans. Functions given a pid open their own handle and close it before
 * returning, while those given a handle leave it open for the caller. Pausing works on threads:
 * one snapshot of the system's threads is walked, and those whose owner is in the pid list are
 * suspended or resumed.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

#include "common/filetime.h"
#include "common/process.h"
#include "common/process_backend.h"

double platform_wall_clock_seconds() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return filetime_ticks_to_seconds(filetime_ticks(now.dwLowDateTime, now.dwHighDateTime));
}

double platform_monotonic_seconds() {
    // The frequency is fixed at boot; QueryPerformanceCounter never fails
    // from Windows XP on.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Dividing as doubles keeps the fraction: 25,000,000 counts at 10,000,000 a second give 2.5.
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

void platform_sleep_milliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

PLATFORM_HANDLE current_process_handle() { return GetCurrentProcess(); }

uint32_t current_thread_id() { return GetCurrentThreadId(); }

int process_cpu_seconds(PLATFORM_HANDLE process, double& seconds) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes((HANDLE)process, &created, &exited, &kernel, &user)) return -1;
    // Both values are spans in units of 100 ns, not dates, and are added before the one
    // conversion: 10,000,000 kernel and 5,000,000 user ticks make 1.5 seconds.
    seconds = filetime_ticks_to_duration(filetime_ticks(kernel.dwLowDateTime, kernel.dwHighDateTime) +
                                         filetime_ticks(user.dwLowDateTime, user.dwHighDateTime));
    return 0;
}

bool child_has_ended(PLATFORM_HANDLE process, CHILD_EXIT& exit) {
    HANDLE h = (HANDLE)process;
    if (h == NULL || h == INVALID_HANDLE_VALUE) return false;
    // A process that really exits with 259 (STILL_ACTIVE) is told by its
    // signalled handle, not by its code.
    if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return false;
    DWORD code;
    if (!GetExitCodeProcess(h, &code)) return false;
    exit.status = (int)code;
    exit.signal = 0;
    double cpu = 0;
    // A failed time reading still reports the child's end, with 0 seconds.
    exit.cpu_seconds = process_cpu_seconds(process, cpu) == 0 ? cpu : 0;
    return true;
}

// A process that has ended stays openable while anyone holds a handle to
// it, so an open alone does not show it alive: its end is asked for too.
PROCESS_STATE process_state(uint32_t pid) {
    if (pid == 0) return PROCESS_GONE;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process) {
        bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        CloseHandle(process);
        return running ? PROCESS_ALIVE : PROCESS_GONE;
    }
    // Access denied shows that there is a process behind the pid; another error is taken to mean
    // that it is gone.
    if (GetLastError() != ERROR_ACCESS_DENIED) return PROCESS_GONE;
    process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return PROCESS_NOT_OURS;
    DWORD code = 0;
    // This handle was opened without SYNCHRONIZE and cannot be waited on, so the exit code
    // decides; a code that cannot be read counts as not ended.
    bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended ? PROCESS_GONE : PROCESS_NOT_OURS;
}

void terminate_pids(const std::vector<uint32_t>& pids) {
    for (uint32_t pid : pids) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | READ_CONTROL, FALSE, pid);
        if (!process) continue;
        // The process ends with exit code 0. TerminateProcess only starts the ending, so the
        // process may still be there when this function returns.
        TerminateProcess(process, 0);
        CloseHandle(process);
    }
}

static bool listed(const std::vector<uint32_t>& pids, uint32_t pid) {
    for (uint32_t p : pids)
        if (p == pid) return true;
    return false;
}

int pause_or_resume_threads(const std::vector<uint32_t>& pids, uint32_t skip_thread_id,
                            bool resume, bool honour_exemptions) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "CreateToolhelp32Snapshot failed\n");
        return -1;
    }
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;  // 28 bytes
    if (!Thread32First(snapshot, &entry)) {
        fprintf(stderr, "Thread32First failed\n");
        CloseHandle(snapshot);
        return -1;
    }
    do {
        // In a do-while, continue goes on to Thread32Next, so a skipped thread does not stall the
        // walk.
        if (honour_exemptions && !thread_may_be_suspended(entry.th32ThreadID)) continue;
        if (entry.th32ThreadID == skip_thread_id) continue;
        if (!listed(pids, entry.th32OwnerProcessID)) continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        // Windows keeps a suspend count for each thread: after two pauses it takes two resumes
        // before the thread runs again.
        if (resume)
            ResumeThread(thread);
        else
            SuspendThread(thread);
        CloseHandle(thread);
    } while (Thread32Next(snapshot, &entry));
    CloseHandle(snapshot);
    return 0;
}

char* windows_error_text(uint32_t code, char* buf, size_t size) {
    wchar_t* wide = nullptr;
    // Without IGNORE_INSERTS a text with an insert (%1) would read the
    // absent argument array and fault.
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                  FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_IGNORE_INSERTS;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in wide, hence the
    // cast; LocalFree must release it.
    DWORD n = FormatMessageW(flags, nullptr, code, 0, (LPWSTR)&wide, 0, nullptr);
    if (n == 0 || !wide) return format_error_text(nullptr, code, buf, size);
    char* text = nullptr;
    // The first call only measures, terminator included because of the -1, and the second
    // converts. If measuring, malloc or converting fails, format_error_text gets null in place of
    // the text.
    int needed = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (needed > 0) text = (char*)malloc((size_t)needed);
    if (text && WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, needed, nullptr, nullptr) > 0)
        format_error_text(text, code, buf, size);
    else
        format_error_text(nullptr, code, buf, size);
    free(text);
    LocalFree(wide);
    return buf;
}

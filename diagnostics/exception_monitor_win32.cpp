// The unhandled-exception monitor: a thread, started at diagnostics start-up,
// that writes the crash report when the filter hands it an exception, and
// ends the process. Also the filter itself and the installation of the
// process-wide fault handlers.
#include <windows.h>
#include <float.h>
#include <process.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "common/error_codes.h"
#include "diagnostics/crash_output_private.h"
#include "diagnostics/crash_win32_private.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/monitors.h"

namespace {

// How long a faulting thread waits for the report before it ends the
// process itself: the report must not hang the process for ever (a thread
// it suspended may hold a lock that the symbol engine needs).
const DWORD REPORT_TIME_LIMIT_MS = 300 * 1000;

// What abort() raises here, so that it reaches the report as a fault.
const DWORD STATUS_FATAL_APP_EXIT_CODE = 0x40000015;

struct EXCEPTION_MONITOR_STATE {
    CRITICAL_SECTION termination;  // one thread at a time ends the process unreported
    bool termination_ready;
    HANDLE halt;                   // owned by the monitor for as long as it runs
    HANDLE started, detected, quit, quit_finished;
    HANDLE thread;
    DWORD thread_id;
    LONG first_code_taken;         // the first unhandled exception's code is kept
    DWORD first_code;
    // A stack overflow leaves its thread almost no stack: the monitor then
    // writes the report's opening sections for it.
    EXCEPTION_POINTERS* opening_for;
};
EXCEPTION_MONITOR_STATE monitor = {};

// The threads inside the filter, by id (0: a free place), so that a fault of
// the filter itself is not reported again. Plain atomics: the filter may run
// because the heap is broken, or on an overflowed stack, and takes no lock
// and no heap before its report (mingw's thread_local storage allocates on
// its first use in a thread).
const int MAX_FILTER_THREADS = 64;
volatile LONG threads_in_filter[MAX_FILTER_THREADS];

bool inside_filter(DWORD id) {
    for (volatile LONG& place : threads_in_filter)
        if (place == (LONG)id) return true;
    return false;
}

// With all places taken the thread goes unmarked: a fault of its filter run
// then ends in the filter's own recursion instead of the second-exception end.
void enter_filter(DWORD id) {
    for (volatile LONG& place : threads_in_filter)
        if (InterlockedCompareExchange(&place, (LONG)id, 0) == 0) return;
}

void leave_filter(DWORD id) {
    for (volatile LONG& place : threads_in_filter)
        if (place == (LONG)id) InterlockedExchange(&place, 0);
}

HANDLE make_event(const char* name_for_message) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!event)
        fprintf(stderr, "diagnostics_init_unhandled_exception_monitor(): Creating %s failed, GLE %d\n",
                name_for_message, (int)GetLastError());
    return event;
}

void close_handle(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

[[noreturn]] void end_process(DWORD code) {
    diagnostics_run_crash_cleanup();
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}

DWORD final_exit_code(DWORD code) {
    return diagnostics_is_aborted() ? (DWORD)ERR_ABORTED_VIA_GUI : code;
}

// Sections 1 to 4 of the report.
void write_opening(const EXCEPTION_POINTERS* exception) {
    diagnostics_report_text("\n\n");
    diagnostics_report_text("Unhandled Exception Detected...\n\n");
    diagnostics_write_exception_record(exception);
    diagnostics_report_text("Engaging NOXTA Windows Runtime Debugger...\n\n");
}

unsigned __stdcall monitor_main(void*) {
    diagnostics_register_monitor_thread();
    WaitForSingleObject(monitor.halt, INFINITE);
    SetEvent(monitor.started);
    HANDLE events[2] = {monitor.quit, monitor.detected};
    DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (which != WAIT_OBJECT_0 + 1) {
        SetEvent(monitor.quit_finished);
        return 0;
    }
    if (monitor.opening_for) write_opening(monitor.opening_for);
    diagnostics_refresh_thread_list();
    DIAG_FOREGROUND_WINDOW window;
    diagnostics_capture_foreground_window(window);
    HANDLE sync = diagnostics_thread_list_sync();
    if (sync) WaitForSingleObject(sync, INFINITE);
    diagnostics_write_report(window);
    DWORD code = sync ? diagnostics_exception_exit_code() : monitor.first_code;
    if (sync) ReleaseMutex(sync);
    end_process(final_exit_code(code));
}

// The runtime library's signal() handlers get the first say. True when the
// exception counts as handled and execution goes on.
bool offered_to_signal_handlers(DWORD code) {
    int signal_number;
    bool float_exception = false;
    switch (code) {
    case 0x80000002: case 0xC0000005: case 0xC0000006: case 0xC000008C: case 0xC00000FD:
        signal_number = SIGSEGV;
        break;
    case 0xC000001D: case 0xC0000096:
        signal_number = SIGILL;
        break;
    case 0xC000008D: case 0xC000008E: case 0xC000008F: case 0xC0000090: case 0xC0000091:
    case 0xC0000093:
        signal_number = SIGFPE;
        float_exception = true;
        break;
    case 0xC0000094: case 0xC0000095:
        signal_number = SIGFPE;
        break;
    case 0xC000013A:
        signal_number = SIGINT;
        break;
    default:
        return false;
    }
    void (*handler)(int) = signal(signal_number, SIG_DFL);
    if (handler == SIG_DFL || handler == SIG_ERR) return false;
    if (handler == SIG_IGN) {
        signal(signal_number, SIG_IGN);
        // An ignored access fault, and an ignored integer division (whose
        // instruction would fault again at once, for ever), are reported.
        if (signal_number == SIGSEGV || (signal_number == SIGFPE && !float_exception)) return false;
    } else {
        handler(signal_number);
        if (signal_number == SIGILL || signal_number == SIGINT) signal(signal_number, handler);
    }
    if (float_exception) _fpreset();
    return true;
}

__attribute__((optimize("no-omit-frame-pointer"))) void on_abort_signal(int) {
    RaiseException(STATUS_FATAL_APP_EXIT_CODE, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

}  // namespace

int diagnostics_init_unhandled_exception_monitor() {
    InitializeCriticalSection(&monitor.termination);
    monitor.termination_ready = true;
    monitor.halt = CreateMutexA(nullptr, FALSE, nullptr);
    if (!monitor.halt)
        fprintf(stderr,
                "diagnostics_init_unhandled_exception_monitor(): Creating hExceptionMonitorHalt failed, GLE %d\n",
                (int)GetLastError());
    monitor.started = make_event("hExceptionMonitorStartedEvent");
    monitor.detected = make_event("hExceptionDetectedEvent");
    monitor.quit = make_event("hExceptionQuitEvent");
    monitor.quit_finished = make_event("hExceptionQuitFinishedEvent");
    if (monitor.halt && monitor.detected && monitor.quit && monitor.quit_finished) {
        unsigned id = 0;
        monitor.thread = (HANDLE)_beginthreadex(nullptr, 0, monitor_main, nullptr, 0, &id);
        if (monitor.thread)
            monitor.thread_id = id;
        else
            fprintf(stderr,
                    "diagnostics_init_unhandled_exception_monitor(): Creating hExceptionMonitorThread failed, errno %d\n",
                    errno);
    }
    if (!monitor.thread) {
        fprintf(stderr, "WARNING: NOXTA Windows Runtime Debugger has been disabled.\n");
        return ERR_THREAD_FAILURE;
    }
    WaitForSingleObject(monitor.started, INFINITE);
    return 0;
}

int diagnostics_stop_unhandled_exception_monitor() {
    if (monitor.thread) {
        SetEvent(monitor.quit);
        WaitForSingleObject(monitor.quit_finished, INFINITE);
    }
    close_handle(monitor.detected);
    close_handle(monitor.quit);
    close_handle(monitor.quit_finished);
    close_handle(monitor.started);
    close_handle(monitor.halt);
    close_handle(monitor.thread);
    monitor.thread_id = 0;
    if (monitor.termination_ready) {
        monitor.termination_ready = false;
        DeleteCriticalSection(&monitor.termination);
    }
    return 0;
}

LONG WINAPI diagnostics_exception_filter(EXCEPTION_POINTERS* exception) {
    DWORD code = exception->ExceptionRecord->ExceptionCode;
    DWORD self = GetCurrentThreadId();
    bool nested = inside_filter(self);
    if (!nested && offered_to_signal_handlers(code)) return EXCEPTION_CONTINUE_EXECUTION;
    bool first = InterlockedCompareExchange(&monitor.first_code_taken, 1, 0) == 0;
    if (first) monitor.first_code = code;
    // A fault while this thread writes its part, or on the monitor while it
    // writes the report: no second report; the first exception's end.
    if (nested || (monitor.thread_id && self == monitor.thread_id)) {
        diagnostics_report_text("\n\nA second exception occurred while writing the crash report.\n");
        end_process(final_exit_code(monitor.first_code));
    }
    enter_filter(self);
    // Another thread's exception is being reported: this one joins the
    // thread list's record and waits for the same end.
    if (!first && monitor.thread) {
        diagnostics_record_exception(exception);
        if (WaitForSingleObject(monitor.halt, REPORT_TIME_LIMIT_MS) == WAIT_TIMEOUT)
            end_process(final_exit_code(monitor.first_code));
        leave_filter(self);
        return EXCEPTION_CONTINUE_SEARCH;
    }

    if (monitor.thread) {
        if (code == EXCEPTION_STACK_OVERFLOW)
            monitor.opening_for = exception;
        else
            write_opening(exception);
        diagnostics_record_exception(exception);
        SetEvent(monitor.detected);
        // The monitor ends the process while this thread waits.
        DWORD waited = WaitForSingleObject(monitor.halt, REPORT_TIME_LIMIT_MS);
        if (waited == WAIT_TIMEOUT) {
            diagnostics_report_text("\n\nThe crash report did not finish in time; ending the process.\n");
            end_process(final_exit_code(monitor.first_code));
        }
        leave_filter(self);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    diagnostics_report_text("\n\n");
    diagnostics_report_text("Unhandled Exception Detected...\n\n");
    diagnostics_write_exception_record(exception);
    diagnostics_report_text(
        "NOXTA Windows Runtime Debugger not configured, terminating application...\n");
    if (monitor.termination_ready) EnterCriticalSection(&monitor.termination);
    end_process(code);
}

void diagnostics_install_fault_handlers() {
    SetUnhandledExceptionFilter(diagnostics_exception_filter);
    _set_invalid_parameter_handler(diagnostics_invalid_parameter_handler);
    // abort() (and so a C++ exception nobody catches) becomes an exception
    // that reaches the report; a handler of the program's own stays.
    void (*previous)(int) = signal(SIGABRT, on_abort_signal);
    if (previous != SIG_DFL && previous != SIG_ERR) signal(SIGABRT, previous);
}

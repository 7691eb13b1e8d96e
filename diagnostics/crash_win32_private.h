// The pieces of the Windows crash report and the records they share. Only
// the *_win32.cpp files of diagnostics (and their tests) include this.
//
// Threads: the faulting thread runs diagnostics_exception_filter and waits;
// the exception monitor thread writes the report while holding the thread
// list's mutex, and ends the process; the message monitor collects debug
// output. Nothing here may be called with the thread list's mutex held
// unless its comment says so.
#pragma once

#include <windows.h>

#include <cstdint>

// One thread of the process in the thread list.
struct DIAG_THREAD_ENTRY {
    DWORD thread_id;             // 0 entries are never reported
    HANDLE thread_handle;        // owned by the list, closed by its stop; may be null
    bool monitor;                // a diagnostics monitor: not reported, never suspended
    float kernel_time;           // 100-nanosecond units, as the system reports them
    float user_time;
    float wait_time;             // the system's wait-time count
    int priority;
    int base_priority;
    int state;
    int wait_reason;
    EXCEPTION_POINTERS* exception;  // the unhandled exception this thread raised, if any
};

// The process statistics the system-information refresh copies (zero until then).
struct DIAG_PROCESS_STATISTICS {
    uint32_t peak_virtual_size, virtual_size, page_fault_count, peak_working_set_size,
        working_set_size, quota_peak_paged_pool_usage, quota_paged_pool_usage,
        quota_peak_non_paged_pool_usage, quota_non_paged_pool_usage, pagefile_usage,
        peak_pagefile_usage;
    uint64_t read_operations, write_operations, other_operations, read_transfers,
        write_transfers, other_transfers;
};

struct DIAG_FOREGROUND_WINDOW {
    HWND window;
    char text[256];
    char class_name[256];
    DWORD process_id;
    DWORD thread_id;
};

// --- the thread list (thread_list_win32.cpp) ---

// Marks the calling thread as a monitor (adding it if need be). 0.
int diagnostics_register_monitor_thread();
// Records the exception on the calling thread's entry (adding it). 0.
int diagnostics_record_exception(EXCEPTION_POINTERS* exception);
// Brings the list up to date from the source the system version chooses.
// 0, or the system's error.
int diagnostics_refresh_thread_list();
// The sources, by name, for the refresh and its tests.
enum DIAG_THREAD_SOURCE {
    DIAG_SOURCE_NONE,           // a system the refresh knows nothing of
    DIAG_SOURCE_SNAPSHOT,       // Toolhelp: ids and handles only
    DIAG_SOURCE_SYSTEM_NT4,     // NtQuerySystemInformation, the layout of NT 4
    DIAG_SOURCE_SYSTEM_LATER,   // the same, the layout with input/output counters
};
DIAG_THREAD_SOURCE diagnostics_thread_source(DWORD platform, DWORD major, DWORD minor);
int diagnostics_refresh_from_snapshot();
// Falls back on the snapshot when the query fails (and returns its result).
int diagnostics_refresh_from_system_information(bool later_layout);

// The list's mutex (null when the list is not running), and the entries;
// read them only while holding the mutex.
HANDLE diagnostics_thread_list_sync();
int diagnostics_thread_count();
DIAG_THREAD_ENTRY* diagnostics_thread_at(int index);
const DIAG_PROCESS_STATISTICS& diagnostics_process_statistics();
// With the mutex held: the code of the last recorded exception, or 0.
uint32_t diagnostics_exception_exit_code();

// --- the filter and the report (exception_monitor_win32.cpp, crash_report_win32.cpp) ---

// The process-wide unhandled-exception filter.
LONG WINAPI diagnostics_exception_filter(EXCEPTION_POINTERS* exception);
// The exception-record section of one exception.
void diagnostics_write_exception_record(const EXCEPTION_POINTERS* exception);
// Sections 5 to 11 of the report; the thread list's mutex is held.
void diagnostics_write_report(const DIAG_FOREGROUND_WINDOW& window);
// The foreground window, when "CaptureForegroundWindow" asks for it.
void diagnostics_capture_foreground_window(DIAG_FOREGROUND_WINDOW& window);

// --- symbols and stacks (symbols_win32.cpp, stack_walk_win32.cpp) ---

// Loads the debug-help libraries from dir (or by bare name) and starts the
// engine. 0 when started (now or before), 1 when not.
int diagnostics_symbols_start(const char* dir, const char* symstore, int proxy_wanted,
                              const char* proxy);
// The engine and module section. 0, or 1 when the engine has not started.
int diagnostics_print_modules();
// dir + "\" + name, else name alone; each failure is written. Null when
// neither loads.
HMODULE diagnostics_load_library(const char* dir, const char* name);
// The register and call-stack section of one thread, from context (which
// the walk changes).
void diagnostics_walk_stack(HANDLE thread, CONTEXT* context);

// --- debug messages (message_monitor_win32.cpp) ---

// The debug-message section, under the message list's mutex.
void diagnostics_write_debug_messages();

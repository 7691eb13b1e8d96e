// The sections of the Windows crash report that the exception monitor
// writes (header, symbols, statistics, threads, messages, window), and the
// exception-record section that the filter writes too.
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/build_version.h"
#include "common/strings.h"
#include "diagnostics/crash_names_private.h"
#include "diagnostics/crash_output_private.h"
#include "diagnostics/crash_win32_private.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/exception_record_private.h"

namespace {

// What a delay-load failure's first parameter points to.
struct DELAY_LOAD_PROC {
    // Tells which union member holds: nonzero for name, 0 for ordinal.
    BOOL import_by_name;
    union {
        LPCSTR name;
        DWORD ordinal;
    };
};
// Matches the DelayLoadInfo structure of the delay-load helper. Order and sizes of the members
// must stay as they are, because delay_load_names copies raw bytes over it.
struct DELAY_LOAD_INFO {
    DWORD size;
    const void* descriptor;
    FARPROC* function_slot;
    LPCSTR library;
    DELAY_LOAD_PROC function;
    HMODULE module;
    FARPROC found;
    DWORD last_error;
};

// Copies a text the exception record points to, which may be bad memory:
// read through ReadProcessMemory, which fails instead of faulting.
void copy_foreign_text(const void* from, char* out, size_t size) {
    out[0] = 0;
    if (!from) return;
    size_t n = 0;
    // Reads one byte at a time: a longer read that touches an unreadable page fails as a whole,
    // while this keeps the characters before it. One byte of out is reserved, so a size of 8 holds
    // at most 7 characters.
    while (n + 1 < size) {
        SIZE_T got = 0;
        if (!ReadProcessMemory(GetCurrentProcess(), (const char*)from + n, out + n, 1, &got) || got != 1)
            break;
        if (out[n] == 0) return;
        n++;
    }
    // Reached when a read failed or the buffer is full; ends the text after the characters that
    // were copied.
    out[n] = 0;
}

// Leaves both names as the caller set them when the record has no parameter or its structure
// cannot be read in full, so they must be empty strings beforehand.
void delay_load_names(const EXCEPTION_RECORD& record, DIAG_EXCEPTION_FACTS& facts) {
    if (record.NumberParameters < 1) return;
    DELAY_LOAD_INFO info;
    SIZE_T got = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), (const void*)record.ExceptionInformation[0], &info,
                           sizeof info, &got) || got != sizeof info)
        return;
    copy_foreign_text(info.library, facts.delay_library, sizeof facts.delay_library);
    if (info.function.import_by_name)
        copy_foreign_text(info.function.name, facts.delay_function, sizeof facts.delay_function);
    else
        snprintf(facts.delay_function, sizeof facts.delay_function, "Ordinal %lu",
                 (unsigned long)info.function.ordinal);
}

void write_header() {
    diagnostics_report_text("\n\n");
    diagnostics_report_text("********************\n");
    diagnostics_report_text("\n\n");
    diagnostics_report_printf("NOXTA Windows Runtime Debugger Version %s\n", "7.2.4");
    diagnostics_report_text("\n\n");
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[16], time[16];
    // Two digits for each part, the year cut to its last two: 7 March 2031 gives 03/07/31.
    snprintf(date, sizeof date, "%02u/%02u/%02u", now.wMonth, now.wDay, now.wYear % 100);
    snprintf(time, sizeof time, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    diagnostics_report_printf("Dump Timestamp    : %s %s\n", date, time);
    diagnostics_report_printf("Program Version   : noxta wrapper %s\n", noxta_build_version());
    if (diagnostics_has_flag(DIAG_CLIENT_APP)) {
        diagnostics_report_printf("Install Directory : %s\n", diagnostics_install_dir());
        diagnostics_report_printf("Data Directory    : %s\n", diagnostics_data_dir());
        diagnostics_report_printf("Project Symstore  : %s\n", diagnostics_symstore());
    }
}

void write_statistics() {
    // Nothing is measured here: these are the figures copied by the last system-information
    // refresh.
    const DIAG_PROCESS_STATISTICS& s = diagnostics_process_statistics();
    diagnostics_report_text("*** Dump of the Process Statistics: ***\n\n");
    diagnostics_report_printf("- I/O Operations Counters -\nRead: %" PRIu64 ", Write: %" PRIu64
                              ", Other %" PRIu64 "\n\n- I/O Transfers Counters -\nRead: %" PRIu64
                              ", Write: %" PRIu64 ", Other %" PRIu64 "\n\n",
                              s.read_operations, s.write_operations, s.other_operations,
                              s.read_transfers, s.write_transfers, s.other_transfers);
    diagnostics_report_printf(
        "- Paged Pool Usage -\nQuotaPagedPoolUsage: %d, QuotaPeakPagedPoolUsage: %d\n"
        "QuotaNonPagedPoolUsage: %d, QuotaPeakNonPagedPoolUsage: %d\n\n"
        "- Virtual Memory Usage -\nVirtualSize: %d, PeakVirtualSize: %d\n\n"
        "- Pagefile Usage -\nPagefileUsage: %d, PeakPagefileUsage: %d\n\n"
        "- Working Set Size -\nWorkingSetSize: %d, PeakWorkingSetSize: %d, PageFaultCount: %d\n\n",
        (int)s.quota_paged_pool_usage, (int)s.quota_peak_paged_pool_usage,
        (int)s.quota_non_paged_pool_usage, (int)s.quota_peak_non_paged_pool_usage,
        (int)s.virtual_size, (int)s.peak_virtual_size, (int)s.pagefile_usage,
        (int)s.peak_pagefile_usage, (int)s.working_set_size, (int)s.peak_working_set_size,
        (int)s.page_fault_count);
}

// Chooses where the walk starts: the saved context for a thread that raised an exception, the
// current registers for another. The saved context is copied first, because the walk changes the
// one it is given.
void write_stack(DIAG_THREAD_ENTRY& e) {
    if (e.exception) {
        // The faulting thread waits in the filter: its stack is walked from
        // the context saved with its exception.
        CONTEXT context = *e.exception->ContextRecord;
        HANDLE self = nullptr;
        // GetCurrentThread returns a pseudo-handle that means whichever thread uses it. The
        // duplicate is a real handle to the thread running this code, and has to be closed after
        // the walk.
        if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0,
                             FALSE, DUPLICATE_SAME_ACCESS))
            return;
        diagnostics_walk_stack(self, &context);
        CloseHandle(self);
        return;
    }
    // Without a handle the thread can be neither suspended nor read, so it gets no stack section.
    if (!e.thread_handle) return;
    // Suspended for good: the process ends with the report.
    SuspendThread(e.thread_handle);
    CONTEXT context;
    memset(&context, 0, sizeof context);
    // Must be set before GetThreadContext, which fills only the register groups named here. The
    // thread has to be suspended by then, since the context of a running thread is not valid.
    context.ContextFlags = CONTEXT_INTEGER | CONTEXT_CONTROL | CONTEXT_SEGMENTS;
    if (!GetThreadContext(e.thread_handle, &context)) return;
    diagnostics_walk_stack(e.thread_handle, &context);
}

void write_thread(DIAG_THREAD_ENTRY& e, bool stacks) {
    char status[128];
    // State 5 is the waiting state, the one in which a wait reason applies; in other states the
    // priorities are shown instead.
    if (e.state == 5)
        snprintf(status, sizeof status, "Wait Reason: %s, ", diagnostics_wait_reason_name(e.wait_reason));
    else
        snprintf(status, sizeof status, "Base Priority: %s, Priority: %s, ",
                 diagnostics_priority_name(e.base_priority), diagnostics_priority_name(e.priority));
    // The times are printed as the list holds them, without conversion to seconds: a kernel time
    // of one second, 10000000 units, prints as 10000000.000000.
    diagnostics_report_printf(
        "*** Dump of thread ID %d (state: %s): ***\n\n- Information -\nStatus: %s, Kernel Time: %f, "
        "User Time: %f, Wait Time: %f\n\n",
        (int)e.thread_id, diagnostics_thread_state_name(e.state), status, (double)e.kernel_time,
        (double)e.user_time, (double)e.wait_time);
    if (e.exception) diagnostics_write_exception_record(e.exception);
    if (stacks) write_stack(e);
    diagnostics_report_text("\n");
}

// The ids are hexadecimal here but decimal in the thread sections: thread 4660 appears as 1234.
void write_foreground_window(const DIAG_FOREGROUND_WINDOW& w) {
    diagnostics_report_printf(
        "*** Foreground Window Data ***\n    Window Name      : %s\n    Window Class     : %s\n"
        "    Window Process ID: %x\n    Window Thread ID : %x\n\n",
        w.text, w.class_name, (unsigned)w.process_id, (unsigned)w.thread_id);
}

}  // namespace

void diagnostics_write_exception_record(const EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    DIAG_EXCEPTION_FACTS facts;
    // Clears the names and the parameters, since the steps below fill only those the record
    // provides.
    memset(&facts, 0, sizeof facts);
    facts.code = record.ExceptionCode;
    facts.address = (uintptr_t)record.ExceptionAddress;
    facts.parameter_count = record.NumberParameters;
    // 15 is EXCEPTION_MAXIMUM_PARAMETERS, the length of ExceptionInformation, so a damaged count
    // cannot lead past its end.
    for (DWORD i = 0; i < record.NumberParameters && i < 15; i++)
        facts.parameters[i] = record.ExceptionInformation[i];
    // Only the two delay-load kinds have a first parameter that points to a DELAY_LOAD_INFO; for
    // other codes it must not be read as one.
    DIAG_EXCEPTION_KIND kind = diagnostics_exception_kind(facts.code);
    if (kind == DIAG_EXCEPTION_DELAY_LOAD_LIBRARY || kind == DIAG_EXCEPTION_DELAY_LOAD_FUNCTION)
        delay_load_names(record, facts);
    char text[1024];
    diagnostics_format_exception_record(facts, text, sizeof text);
    // Written as plain text, not as a format, so a percent sign in a name is left as it is.
    diagnostics_report_text(text);
}

void diagnostics_write_report(const DIAG_FOREGROUND_WINDOW& window) {
    write_header();
    // The debug-help libraries are looked for in the install directory, or in the data directory
    // when the former is empty.
    const char* dir = diagnostics_install_dir()[0] ? diagnostics_install_dir() : diagnostics_data_dir();
    // The engine has to start before the module list and the stack walks, which depend on it. A
    // result of 0 means started; otherwise both are left out and the rest of the report is still
    // written.
    bool symbols = diagnostics_symbols_start(dir, diagnostics_symstore(), diagnostics_proxy_enabled(),
                                             diagnostics_proxy()) == 0;
    if (symbols) diagnostics_print_modules();
    write_statistics();
    bool stacks = symbols && diagnostics_has_flag(DIAG_CALL_STACKS);
    for (int i = 0; i < diagnostics_thread_count(); i++) {
        DIAG_THREAD_ENTRY& e = *diagnostics_thread_at(i);
        // Monitors must be skipped: write_stack suspends the threads it walks, and suspending the
        // exception monitor, which runs this code, would halt the report halfway.
        if (e.thread_id != 0 && !e.monitor) write_thread(e, stacks);
    }
    diagnostics_write_debug_messages();
    write_foreground_window(window);
    diagnostics_report_text("Exiting...\n");
}

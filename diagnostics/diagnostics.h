// Diagnostics: standard error (and optionally standard output) sent to files
// in the slot, the crash-report monitors started, and the client's values
// that a crash report needs. Started once per process by the runtime's
// start-up; stopped by its exit path.
#pragma once

#include <cstdint>

// The flags word of diagnostics_start.
enum : uint32_t {
    DIAG_CALL_STACKS = 0x0001,      // crash reports walk each thread's stack
    DIAG_RESERVED_0002 = 0x0002,    // in the runtime's word; nothing acts on it
    DIAG_RESERVED_0004 = 0x0004,    // in the runtime's word; nothing acts on it
    DIAG_SAVE_STDERR = 0x0008,      // copy the stderr file to its ".old" first
    DIAG_SAVE_STDOUT = 0x0010,      // copy the stdout file to its ".old" first
    DIAG_STDERR_APPEND = 0x0020,    // reopen standard error, appending
    DIAG_STDOUT_APPEND = 0x0040,    // reopen standard output, appending
    DIAG_STDERR_TRUNCATE = 0x0080,  // reopen standard error, truncating
    DIAG_STDOUT_TRUNCATE = 0x0100,  // reopen standard output, truncating
    DIAG_TRACE_STDERR = 0x0200,     // trace lines to standard error (none are written)
    DIAG_TRACE_STDOUT = 0x0400,     // trace lines to standard output (none are written)
    DIAG_CLIENT_APP = 0x1000,       // running under the client: gather its values
};

// The word the runtime's start-up gives diagnostics_start_app: call stacks
// in crash reports, standard error appended to stderr.txt (and trace lines
// there, of which none are written).
const uint32_t DIAG_RUNTIME_FLAGS =
    DIAG_CALL_STACKS | DIAG_RESERVED_0002 | DIAG_RESERVED_0004 | DIAG_STDERR_APPEND | DIAG_TRACE_STDERR;
static_assert(DIAG_RUNTIME_FLAGS == 0x227, "the runtime's diagnostics word is 0x227");

// Start-up: 0, ERR_INVALID_PARAM (already started, or both modes asked for
// one stream) or ERR_FOPEN_FAILED (a stream could not be reopened). The
// started mark is set even when it fails.
int diagnostics_start(uint32_t flags, const char* stdout_base, const char* stderr_base);
// diagnostics_start with DIAG_CLIENT_APP added and the names "stdout" and
// "stderr".
int diagnostics_start_app(uint32_t flags);
// Stops the monitors and clears the started mark; the redirected streams,
// the gathered texts, the flags and the aborted mark stay. 0.
int diagnostics_stop();

int diagnostics_is_started();
uint32_t diagnostics_has_flag(uint32_t mask);
const char* diagnostics_data_dir();
const char* diagnostics_install_dir();
const char* diagnostics_symstore();
int diagnostics_proxy_enabled();
const char* diagnostics_proxy();
int diagnostics_mark_aborted();
int diagnostics_is_aborted();

// A function that the crash path calls before the process ends, such as
// one that ends the processes the program started: on POSIX before the
// report is written (so that a fault inside the report cannot leave them
// running), on Win32 once it is written. On POSIX it runs inside a signal handler: async-signal-safe calls
// only. A later call replaces it; none at first. Call it before any thread
// can fault (the crash path reads it without a lock).
void diagnostics_set_crash_cleanup(void (*cleanup)());
// Calls that function, if there is one. For the crash path.
void diagnostics_run_crash_cleanup();

// One value of the diagnostics registry key: 1 when read, else 0 (always 0
// where there is no registry).
int diagnostics_registry_value(const char* name, uint32_t* type, uint32_t* size, void* buffer);

// The C runtime's invalid-parameter hook: writes what it is told, then
// breaks into the crash report.
void diagnostics_invalid_parameter_handler(const wchar_t* expression, const wchar_t* function,
                                           const wchar_t* file, unsigned int line, uintptr_t reserved);

// The names a crash report gives to the system's numbers: thread states,
// wait reasons, priorities, exception codes and symbol types. Platform-free
// tables; every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// "Initialized" .. "Transition"; "Unknown" for any other value.
const char* diagnostics_thread_state_name(int state);
// "Executive" .. "PageOut"; "Unknown" for any other value.
const char* diagnostics_wait_reason_name(int reason);
// "Idle", "Lowest" .. "Time Critical"; "Unknown" for any other value. Serves
// both the priority and the base priority.
const char* diagnostics_priority_name(int priority);

// How the exception-record section writes a code.
enum DIAG_EXCEPTION_KIND {
    DIAG_EXCEPTION_NAMED,              // "Reason: <name> (0x<code>) at address ..."
    DIAG_EXCEPTION_ACCESS_VIOLATION,   // the same with the read or write detail
    DIAG_EXCEPTION_SYSTEM_TEXT,        // the system's own text for the code
    DIAG_EXCEPTION_DELAY_LOAD_LIBRARY, // a library that could not be delay-loaded
    DIAG_EXCEPTION_DELAY_LOAD_FUNCTION // a function that could not be delay-loaded
};
DIAG_EXCEPTION_KIND diagnostics_exception_kind(uint32_t code);
// The name of a code of the NAMED and ACCESS_VIOLATION kinds; "Unknown
// exception" for a code the table does not hold; null for the other kinds.
const char* diagnostics_exception_name(uint32_t code);

// The debug-help library's symbol type: "-nosymbols-", "COFF", "CV", "PDB",
// "-exported-", "-deferred-", "SYM", or "symtype=<n>" written into buf (size
// bytes, cut to fit). Returns the name, which may be buf.
const char* diagnostics_symbol_type_name(long type, char* buf, size_t size);

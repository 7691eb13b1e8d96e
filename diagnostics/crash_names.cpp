/*
 * Turns numeric Windows codes for thread states, wait reasons, priorities, exceptions and debug
 * symbol types into short text. Dense codes index a table through one bounds-checked helper, while
 * sparse ones use a switch or a search. Exception codes are classified first, and only some kinds
 * get a name from the table here; for the others the caller receives null. The functions share
 * only constant tables, so they depend on no order of calls.
 */
#include "diagnostics/crash_names_private.h"

#include <cstdio>

namespace {

struct CODE_NAME {
    uint32_t code;
    const char* name;
};

// Searched from the top by code, so the order of rows carries no meaning. 0xC000008E is the
// floating-point division; the integer one has its own row, 0xC0000094.
const CODE_NAME exception_names[] = {
    {0x80000001u, "Guard Page Violation"},
    {0x80000002u, "Data Type Misalignment"},
    {0x80000003u, "Breakpoint Encountered"},
    {0x80000004u, "Single Instruction Executed"},
    {0xC0000005u, "Access Violation"},
    {0xC0000006u, "In Page Error"},
    {0xC0000008u, "Invalid Handle"},
    {0xC000001Du, "Illegal Instruction"},
    {0xC0000025u, "Noncontinuable Exception"},
    {0xC0000026u, "Invalid Disposition"},
    {0xC000008Cu, "Array Bounds Exceeded"},
    {0xC000008Du, "Float Denormal Operand"},
    {0xC000008Eu, "Divide by Zero"},
    {0xC000008Fu, "Float Inexact Result"},
    {0xC0000090u, "Float Invalid Operation"},
    {0xC0000091u, "Float Overflow"},
    {0xC0000092u, "Float Stack Check"},
    {0xC0000093u, "Float Underflow"},
    {0xC0000094u, "Integer Divide by Zero"},
    {0xC0000095u, "Integer Overflow"},
    {0xC0000096u, "Privileged Instruction"},
    {0xC00000FDu, "Stack Overflow"},
    {0xC000013Au, "Ctrl+C Exit"},
    {0xE06D7363u, "Out Of Memory (C++ Exception)"},
};

// The position is the state number: 2 is "Running" and 5 is "Waiting". Inserting or reordering
// entries would rename the states after them.
const char* const thread_states[] = {"Initialized", "Ready",      "Running",   "Standby",
                                     "Terminated",  "Waiting",    "Transition"};

// Reasons 0..6 and 7..13 are the same seven; 14..19 follow.
const char* const wait_reasons[] = {"Executive",     "FreePage",     "PageIn",
                                    "PoolAllocation", "ExecutionDelay", "Suspended",
                                    "UserRequest",   "Executive",    "FreePage",
                                    "PageIn",        "PoolAllocation", "ExecutionDelay",
                                    "Suspended",     "UserRequest",  "EventPairHigh",
                                    "EventPairLow",  "LPCReceive",   "LPCReply",
                                    "VirtualMemory", "PageOut"};

// Also indexed by value, so 3 gives "PDB".
const char* const symbol_types[] = {"-nosymbols-", "COFF",       "CV", "PDB",
                                    "-exported-",  "-deferred-", "SYM"};

// Taking the table by reference keeps its length N in the type, so the bound follows when a table
// grows.
template <size_t N>
const char* by_index(const char* const (&table)[N], long i) {
    // The sign is tested before the cast to size_t, so a negative index never reaches the table.
    return i >= 0 && (size_t)i < N ? table[i] : "Unknown";
}

}  // namespace

const char* diagnostics_thread_state_name(int state) { return by_index(thread_states, state); }

// Reasons 4 and 11 both give "ExecutionDelay"; 20 is past the end and gives "Unknown".
const char* diagnostics_wait_reason_name(int reason) { return by_index(wait_reasons, reason); }

// Thread priorities are relative and have gaps, with -15 and 15 standing far outside -2..2, hence
// a switch and not a table. A value such as 3 gives "Unknown".
const char* diagnostics_priority_name(int priority) {
    switch (priority) {
    case -15: return "Idle";
    case -2: return "Lowest";
    case -1: return "Below Normal";
    case 0: return "Normal";
    case 1: return "Above Normal";
    case 2: return "Highest";
    case 15: return "Time Critical";
    default: return "Unknown";
    }
}

DIAG_EXCEPTION_KIND diagnostics_exception_kind(uint32_t code) {
    switch (code) {
    case 0xC0000005u: return DIAG_EXCEPTION_ACCESS_VIOLATION;
    case 0xC0000135u:
    case 0xC0000139u:
    case 0xC0000142u:
    case 0xC0000143u: return DIAG_EXCEPTION_SYSTEM_TEXT;
    case 0xC06D007Eu: return DIAG_EXCEPTION_DELAY_LOAD_LIBRARY;
    case 0xC06D007Fu: return DIAG_EXCEPTION_DELAY_LOAD_FUNCTION;
    // This is also the result for codes that no table lists, so DIAG_EXCEPTION_NAMED does not
    // promise a specific name.
    default: return DIAG_EXCEPTION_NAMED;
    }
}

// Returns null for the system-text and delay-load kinds, so callers must check before printing. An
// access violation has a kind of its own but still takes its name from the table.
const char* diagnostics_exception_name(uint32_t code) {
    DIAG_EXCEPTION_KIND kind = diagnostics_exception_kind(code);
    if (kind != DIAG_EXCEPTION_NAMED && kind != DIAG_EXCEPTION_ACCESS_VIOLATION) return nullptr;
    for (const CODE_NAME& entry : exception_names)
        if (entry.code == code) return entry.name;
    return "Unknown exception";
}

// buf is written only for a type outside the table: 7 gives "symtype=7". The result may therefore
// point into buf and must not outlive it.
const char* diagnostics_symbol_type_name(long type, char* buf, size_t size) {
    if (type >= 0 && (size_t)type < sizeof symbol_types / sizeof symbol_types[0])
        return symbol_types[type];
    snprintf(buf, size, "symtype=%ld", type);
    return buf;
}

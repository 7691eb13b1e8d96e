/*
 * Puts signals, their si_code values and process state letters into words. Signals and codes are
 * looked up in constant tables from the top, and the first matching row wins; state letters go
 * through a switch. Every lookup has a fallback text, so an unlisted value still gives something
 * printable. The functions keep no state and can be called in any order.
 */
#include <csignal>

#include "common/signal_names.h"
#include "diagnostics/crash_names_posix_private.h"

namespace {

struct SIGNAL_TEXT {
    int number;
    const char* description;
};

// This table also decides which signals diagnostics_signal_name will name, so a new row affects
// both functions.
const SIGNAL_TEXT signals[] = {
    {SIGSEGV, "Segmentation fault"},
    {SIGBUS, "Bus error"},
    {SIGILL, "Illegal instruction"},
    {SIGFPE, "Floating-point exception"},
    {SIGABRT, "Aborted"},
    {SIGTRAP, "Breakpoint Encountered"},
};

// A code means something only together with its signal: 1 is an unmapped address for SIGSEGV
// (SEGV_MAPERR) but a breakpoint for SIGTRAP. That is why each row carries both numbers.
struct CODE_TEXT {
    int signal_number;  // 0: any signal
    int code;
    const char* meaning;
};

const CODE_TEXT codes[] = {
    {SIGSEGV, SEGV_MAPERR, "address not mapped to object"},
    {SIGSEGV, SEGV_ACCERR, "invalid permissions for mapped object"},
    {SIGSEGV, 3, "failed address bound checks"},
    {SIGSEGV, 4, "access denied by protection keys"},
    {SIGBUS, BUS_ADRALN, "invalid address alignment"},
    {SIGBUS, BUS_ADRERR, "nonexistent physical address"},
    {SIGBUS, BUS_OBJERR, "object-specific hardware error"},
    {SIGBUS, 4, "hardware memory error consumed on a machine check"},
    {SIGBUS, 5, "hardware memory error detected in process but not consumed"},
    {SIGILL, ILL_ILLOPC, "illegal opcode"},
    {SIGILL, ILL_ILLOPN, "illegal operand"},
    {SIGILL, ILL_ILLADR, "illegal addressing mode"},
    {SIGILL, ILL_ILLTRP, "illegal trap"},
    {SIGILL, ILL_PRVOPC, "privileged opcode"},
    {SIGILL, ILL_PRVREG, "privileged register"},
    {SIGILL, ILL_COPROC, "coprocessor error"},
    {SIGILL, ILL_BADSTK, "internal stack error"},
    {SIGFPE, FPE_INTDIV, "integer divide by zero"},
    {SIGFPE, FPE_INTOVF, "integer overflow"},
    {SIGFPE, FPE_FLTDIV, "floating-point divide by zero"},
    {SIGFPE, FPE_FLTOVF, "floating-point overflow"},
    {SIGFPE, FPE_FLTUND, "floating-point underflow"},
    {SIGFPE, FPE_FLTRES, "floating-point inexact result"},
    {SIGFPE, FPE_FLTINV, "floating-point invalid operation"},
    {SIGFPE, FPE_FLTSUB, "subscript out of range"},
    {SIGTRAP, 1, "process breakpoint"},
    {SIGTRAP, 2, "process trace trap"},
    // Sources that any signal may have; they take precedence over nothing
    // above, since the values do not overlap.
    {0, SI_USER, "sent by kill"},
    {0, SI_QUEUE, "sent by sigqueue"},
    {0, SI_TKILL, "sent by tkill or raise"},
    {0, SI_KERNEL, "sent by the kernel"},
};

}  // namespace

// Covers only the signals in the table; SIGTERM, for example, gives "Unknown signal".
const char* diagnostics_signal_description(int signal_number) {
    for (const SIGNAL_TEXT& s : signals)
        if (s.number == signal_number) return s.description;
    return "Unknown signal";
}

// The table serves only as a membership test here, and the name itself comes from signal_name. An
// unlisted signal gives "SIG?" without that call.
const char* diagnostics_signal_name(int signal_number) {
    for (const SIGNAL_TEXT& s : signals)
        if (s.number == signal_number) return signal_name(signal_number);
    return "SIG?";
}

// A row matches on its code plus either its own signal or 0. SIGSEGV with SEGV_ACCERR finds its
// own row, while SIGSEGV with SI_USER passes all of those and reaches "sent by kill". The rows for
// any signal work even for signals that the signals table does not list.
const char* diagnostics_signal_code_meaning(int signal_number, int code) {
    for (const CODE_TEXT& c : codes)
        if ((c.signal_number == signal_number || c.signal_number == 0) && c.code == code)
            return c.meaning;
    return "unknown cause";
}

// The letters are those Linux shows as a process state in /proc. Case matters: 'T' is stopped,
// while 't' is stopped by a tracer.
const char* diagnostics_proc_state_name(char state) {
    switch (state) {
    case 'R': return "Running";
    case 'S': return "Sleeping";
    case 'D': return "Disk Sleep";
    case 'T': return "Stopped";
    case 't': return "Tracing Stop";
    case 'Z': return "Zombie";
    case 'X': return "Dead";
    case 'I': return "Idle";
    case 'P': return "Parked";
    case 'W': return "Waking";
    default: return "Unknown";
    }
}

/*
 * Checks the texts for POSIX signals, for the codes that come with them and for the state letters
 * of /proc. A code is looked up together with its signal, because small code numbers are reused
 * from signal to signal. Each table also holds input without a name, which pins the fallback.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "diagnostics/crash_names_posix_private.h"

namespace {

// SIGUSR1 stands for a signal outside the fatal set: it gets placeholder texts, not null pointers.
TEST(SignalNames, FatalSignalsHaveNameAndDescription) {
    struct CASE {
        int number;
        const char* name;
        const char* description;
    } cases[] = {
        {SIGSEGV, "SIGSEGV", "Segmentation fault"}, {SIGBUS, "SIGBUS", "Bus error"},
        {SIGILL, "SIGILL", "Illegal instruction"},  {SIGFPE, "SIGFPE", "Floating-point exception"},
        {SIGABRT, "SIGABRT", "Aborted"},            {SIGTRAP, "SIGTRAP", "Breakpoint Encountered"},
        {SIGUSR1, "SIG?", "Unknown signal"},
    };
    for (const CASE& c : cases) {
        EXPECT_STREQ(diagnostics_signal_name(c.number), c.name);
        EXPECT_STREQ(diagnostics_signal_description(c.number), c.description);
    }
}

// SI_USER, SI_TKILL and SI_KERNEL are not tied to one signal, while a small code such as 1 means
// something only with its signal: illegal opcode for SIGILL, but unknown for SIGABRT.
TEST(SignalNames, CodesAreReadForTheirOwnSignal) {
    struct CASE {
        int number;
        int code;
        const char* meaning;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, "address not mapped to object"},
        {SIGSEGV, SEGV_ACCERR, "invalid permissions for mapped object"},
        {SIGBUS, BUS_ADRALN, "invalid address alignment"},
        {SIGILL, ILL_ILLOPN, "illegal operand"},
        {SIGFPE, FPE_INTDIV, "integer divide by zero"},
        {SIGFPE, FPE_FLTDIV, "floating-point divide by zero"},
        // The same number means another thing for another signal.
        {SIGILL, 1, "illegal opcode"},
        {SIGFPE, 1, "integer divide by zero"},
        {SIGABRT, SI_TKILL, "sent by tkill or raise"},
        {SIGSEGV, SI_USER, "sent by kill"},
        {SIGSEGV, SI_KERNEL, "sent by the kernel"},
        {SIGSEGV, 99, "unknown cause"},
        {SIGABRT, 1, "unknown cause"},
    };
    for (const CASE& c : cases)
        EXPECT_STREQ(diagnostics_signal_code_meaning(c.number, c.code), c.meaning)
            << c.number << " " << c.code;
}

// Case matters in the letters: T is Stopped, t is Tracing Stop.
TEST(SignalNames, ThreadStatesOfProc) {
    struct CASE {
        char state;
        const char* name;
    } cases[] = {{'R', "Running"}, {'S', "Sleeping"}, {'D', "Disk Sleep"}, {'T', "Stopped"},
                 {'t', "Tracing Stop"}, {'Z', "Zombie"}, {'X', "Dead"}, {'I', "Idle"}, {'?', "Unknown"}};
    for (const CASE& c : cases) EXPECT_STREQ(diagnostics_proc_state_name(c.state), c.name) << c.state;
}

}  // namespace

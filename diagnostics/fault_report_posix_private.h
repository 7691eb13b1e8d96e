// Pieces of the POSIX crash report that the fatal-signal handler puts
// together. Everything here is async-signal-safe and meant for the one
// thread that writes the report (static buffers).
#pragma once

#include <csignal>
#include <cstdint>

// The faulting instruction's address from the signal context; 0 when this
// processor's context is not known here.
uint64_t diagnostics_context_pc(const void* ucontext);
// For a segmentation fault: 1 for a write, 0 for a read, -1 when the
// processor does not tell.
int diagnostics_context_access(int signal_number, const void* ucontext);

// "- Registers -" and "- Callstack -" of the faulting thread: the registers
// of the context, then the frames from the faulting instruction outwards as
// the toolchain's unwinder finds them, each named by frame_names_posix.h.
// A fault inside the unwinder (a frame it cannot read) ends the list with a
// line that names the signal; the caller's report goes on.
void diagnostics_write_fault_stack(const void* ucontext);

// For the fatal-signal handler, on the thread that writes the report: when
// the signal came from inside that walk, jumps back into it (does not
// return); otherwise returns at once.
void diagnostics_leave_walk_on_fault(int signal_number);

// The whole report, sections in the order of the Windows report where they
// apply: the exception record, the header, the process statistics, every
// thread of /proc/self/task (the faulting one with its record and stack),
// and "Exiting...".
void diagnostics_write_signal_report(int signal_number, const siginfo_t* info,
                                     const void* ucontext);

// Values the report needs that only a non-handler context may compute:
// the clock-tick rate, the local time offset, the executable's path. Called
// by the handlers' installation.
void diagnostics_prepare_signal_report();

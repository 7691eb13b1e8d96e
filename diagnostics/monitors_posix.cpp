// POSIX has no monitor threads: the fatal-signal handler writes the report
// on the faulting thread itself (fault_handlers_posix.cpp), and there is no
// debug-output channel to listen on. So the lists are empty, nothing starts,
// and every thread may be suspended.
#include "diagnostics/monitors.h"

int diagnostics_init_thread_list() { return 0; }
int diagnostics_stop_thread_list() { return 0; }
int diagnostics_init_unhandled_exception_monitor() { return 0; }
int diagnostics_stop_unhandled_exception_monitor() { return 0; }
// Not wanted, as on Windows without "CaptureMessages".
int diagnostics_init_message_monitor() { return 50; }
int diagnostics_stop_message_monitor() { return 0; }
bool diagnostics_thread_suspendable(uint32_t) { return true; }

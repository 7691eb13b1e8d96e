// Placeholder until the crash-report monitors exist: nothing to start, and
// every thread may be suspended.
#include "diagnostics/monitors.h"

int diagnostics_init_thread_list() { return 0; }
int diagnostics_stop_thread_list() { return 0; }
int diagnostics_init_unhandled_exception_monitor() { return 0; }
int diagnostics_stop_unhandled_exception_monitor() { return 0; }
int diagnostics_init_message_monitor() { return 0; }
int diagnostics_stop_message_monitor() { return 0; }
void diagnostics_install_fault_handlers() {}
bool diagnostics_thread_suspendable(uint32_t) { return true; }

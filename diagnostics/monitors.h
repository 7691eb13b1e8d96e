// The crash-report machinery that diagnostics start-up starts and its stop
// ends: the thread list, the unhandled-fault monitor and the debug-message
// monitor, and the process-wide fault handlers.
#pragma once

#include <cstdint>

// 0, or the platform's error when the list's guard cannot be made.
int diagnostics_init_thread_list();
int diagnostics_stop_thread_list();
// 0, or ERR_THREAD_FAILURE.
int diagnostics_init_unhandled_exception_monitor();
int diagnostics_stop_unhandled_exception_monitor();
// 0, or an error when the capture cannot be started (it reports its own).
int diagnostics_init_message_monitor();
int diagnostics_stop_message_monitor();

// Installs the process-wide handler of unhandled faults (Win32: the
// unhandled-exception filter; POSIX: fatal signals on an alternate stack)
// and the C runtime's invalid-parameter hook where the platform has one.
void diagnostics_install_fault_handlers();

// False for the diagnostics' own monitor threads, which are never suspended
// and never reported; true for every other thread id.
bool diagnostics_thread_suspendable(uint32_t thread_id);

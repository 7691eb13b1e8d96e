// Stand-in for the diagnostics start-up's state and queries, for the test
// programs of the crash report until the start-up itself is in the build:
// the flags word, the aborted mark, empty client values, no registry.
// Include in exactly one file of a program.
#pragma once

#include <cstdint>
#include <cstdio>

#include "diagnostics/diagnostics.h"
#include "diagnostics/monitors.h"

namespace stand_in {
uint32_t flags = 0;
int aborted = 0;
}  // namespace stand_in

uint32_t diagnostics_has_flag(uint32_t mask) { return stand_in::flags & mask; }
const char* diagnostics_data_dir() { return ""; }
const char* diagnostics_install_dir() { return ""; }
const char* diagnostics_symstore() { return ""; }
int diagnostics_proxy_enabled() { return 0; }
const char* diagnostics_proxy() { return ""; }
int diagnostics_mark_aborted() {
    stand_in::aborted = 1;
    return 0;
}
int diagnostics_is_aborted() { return stand_in::aborted; }
int diagnostics_registry_value(const char*, uint32_t*, uint32_t*, void*) { return 0; }
void diagnostics_invalid_parameter_handler(const wchar_t*, const wchar_t*, const wchar_t*,
                                           unsigned int, uintptr_t) {}

// What the start-up does for the crash report: standard error to
// "stderr.txt" of the current directory (truncated, unbuffered), the
// monitors, the fault handlers.
inline void start_diagnostics_for_test(uint32_t flags) {
    stand_in::flags = flags;
    if (freopen("stderr.txt", "w", stderr)) setvbuf(stderr, nullptr, _IONBF, 0);
    diagnostics_init_thread_list();
    diagnostics_init_unhandled_exception_monitor();
    diagnostics_init_message_monitor();
    diagnostics_install_fault_handlers();
}

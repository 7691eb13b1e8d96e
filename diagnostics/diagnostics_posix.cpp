// POSIX has no registry: every value reads as absent, and the install
// directory stays empty.
#include <csignal>

#include "diagnostics/diagnostics_backend.h"

bool platform_diagnostics_registry_value(const char*, uint32_t*, uint32_t*, void*) { return false; }

void platform_read_install_dir(char* out, size_t size) {
    if (size > 0) out[0] = 0;
}

void platform_debug_break() { raise(SIGTRAP); }

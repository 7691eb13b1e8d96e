// The platform half of diagnostics/diagnostics.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads value name of the diagnostics registry key: true when the key opened
// and the value was read. POSIX: no registry, always false.
bool platform_diagnostics_registry_value(const char* name, uint32_t* type, uint32_t* size, void* buffer);

// The client's install directory from its setup key into out (size bytes);
// out stays empty when the key or value is missing (POSIX: always).
void platform_read_install_dir(char* out, size_t size);

// Breaks into the crash report (Win32: DebugBreak; POSIX: SIGTRAP).
void platform_debug_break();

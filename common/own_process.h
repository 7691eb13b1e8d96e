// The wrapper's own process: its id, and the one way it ends.
#pragma once

int current_process_id();

// Flushes the standard streams and ends the process at once with status:
// no exit handlers or static destructors run and other threads stop where
// they are.
[[noreturn]] void terminate_own_process(int status);

// Sets the own process to the normal priority class (no-op where the
// platform has no priority classes the wrapper could raise itself back to).
void set_own_priority_normal();

#include <string>
#include <vector>

// The own process's environment, one "NAME=value" entry each.
std::vector<std::string> own_environment();

// True on Windows 95, 98 and ME (GetVersionExA's platform id), which have
// no security descriptors and no "Global\\" names; false everywhere else.
bool windows_95_family();

// True when the process runs under Wine rather than on Windows itself.
// Tests use it to name a difference of Wine's where they meet one.
bool running_under_wine();

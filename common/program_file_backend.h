// The platform half of program_file.cpp.
#pragma once

#include <cstddef>

// Whether the system would start the regular file at path as it is; head
// holds its first n bytes.
bool platform_file_runnable(const char* path, const char* head, size_t n);
// Whether the system starts path through a command interpreter of its own
// (Win32: .bat and .cmd).
bool platform_command_script(const char* path);

// A plain child process started from an argument vector, for the programs
// and tests that need helpers of their own (the task launch has its own).
// The child inherits the standard streams and the environment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"

struct CHILD_PROCESS {
    PLATFORM_HANDLE handle = PLATFORM_INVALID_HANDLE;  // Win32 process handle; POSIX pid
    uint32_t pid = 0;                                  // 0 until started

    // Starts argv[0] (a path) with argv. True on success.
    bool start(const std::vector<std::string>& argv);

    // Waits up to timeout seconds for the child to end. True with its exit
    // status once it has ended (then reaped on POSIX), false while it runs.
    bool wait(double timeout_seconds, int& status);

    // Closes the Win32 handle; nothing on POSIX. The process runs on.
    void release();
};

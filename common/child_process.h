// A plain child process started from an argument vector, for the programs
// and tests that need helpers of their own (a task's launch has the exact
// forms of its own). The child inherits the environment, and the standard
// streams unless an output file is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"

struct CHILD_PROCESS {
    PLATFORM_HANDLE handle = PLATFORM_INVALID_HANDLE;  // Win32 process handle; POSIX pid
    uint32_t pid = 0;                                  // 0 until started

    // Starts argv[0] (a path) with argv, each word passed on exactly (Win32:
    // quoted as the C runtime's parser reads it back). In directory when it
    // is not empty; with output_path not empty, standard output and error
    // are appended to that file and standard input is empty. True on success.
    bool start(const std::vector<std::string>& argv, const std::string& directory = "",
               const std::string& output_path = "");

    // Waits up to timeout seconds (on the steady clock, looking every 5 ms)
    // for the child to end. True with its exit status once it has ended:
    // then it is reaped (POSIX), its handle closed and pid 0, so a later
    // wait is false at once. False while it runs, or when none was started.
    bool wait(double timeout_seconds, int& status);

    // Closes the Win32 handle; nothing on POSIX. The process runs on.
    void release();
};

// The wrapper as a child process of a client: started in its slot
// directory with its output going to a log file, watched without blocking,
// and killed outright on request. One thread owns each record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/wrapper_end.h"
#include "common/platform.h"

struct WRAPPER_PROCESS {
    PLATFORM_HANDLE handle = PLATFORM_INVALID_HANDLE;  // Win32 process handle; POSIX pid
    uint32_t pid = 0;                                  // 0 until started
    bool running = false;                              // started and not yet seen to end
    bool kill_sent = false;                            // kill() was called on this start

    WRAPPER_PROCESS() = default;
    // Closes the Win32 handle; the process itself is left alone.
    ~WRAPPER_PROCESS();
    WRAPPER_PROCESS(const WRAPPER_PROCESS&) = delete;
    WRAPPER_PROCESS& operator=(const WRAPPER_PROCESS&) = delete;

    // Starts program with args after its own name, in directory dir, with
    // standard input from the null device and standard output and error
    // appended to log_path, in a process group of its own so that the
    // terminal's Ctrl-C reaches only the client. True on success; false
    // with error saying why (the program cannot be run, the log cannot be
    // opened, an argument cannot be passed).
    bool start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
               const std::string& log_path, std::string& error);

    // True once the process has ended (it is then reaped and running is
    // false), with end filled; false at once while it runs.
    bool poll(WRAPPER_END& end);

    // Waits up to timeout seconds for the end; as poll otherwise.
    bool wait(double timeout_seconds, WRAPPER_END& end);

    // Ends the process at once (SIGKILL / TerminateProcess); poll or wait
    // then reports the end with killed set.
    void kill();
};

// The directory of the running program, or "" when it cannot be found.
std::string own_program_dir();

// The file-name suffix of programs: ".exe" on Windows, "" elsewhere.
const char* program_suffix();

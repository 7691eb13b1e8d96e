// Runs the wrapper executable in a slot directory, with its standard error
// going to a file of the test, as the client would start it.
#pragma once

#include <string>
#include <vector>

struct WRAPPER_RUN {
    long long handle = -1;  // Win32 process handle or POSIX pid
    int pid = 0;

    // Starts program (a path) in dir with the words of args after its own
    // name; standard output and error are appended to stderr_path.
    bool start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
               const std::string& stderr_path);
    // Waits up to timeout seconds; true with the exit status when it ended.
    bool wait(double timeout_seconds, int& status);
    // Kills the process at once (SIGKILL / TerminateProcess) and reaps it.
    void kill();
};

// The exit status a caller sees for a status the wrapper ends with: the
// whole value on Windows, its low 8 bits on POSIX.
int seen_exit_status(int status);

// True when a process of this id still runs (a zombie counts as ended).
bool process_alive(int pid);

// What a task launch needs of the platform, and the command forms that the
// platform launchers build from a task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wrapper/task.h"

// Starts the program at path (resolved, forward slashes) for task with its
// command line, standard files, environment and working directory. On
// failure writes the three failure messages and returns ERR_EXEC_FAILED.
int launch_task_process(TASK& task, const char* path);

// True once the task's process has ended: status is its exit code (POSIX: a
// signal gives 128 + the signal, recorded in exit_signal) and final_cpu the
// platform's own count of its CPU seconds, descendants it reaped included.
// The process's handles are released then.
bool task_process_ended(TASK& task, int& status, double& final_cpu);

// Releases the handles of a task that is not polled to its end (a daemon
// once stopped): Win32 closes its process and thread handles; POSIX has
// nothing to release.
void release_task_process(TASK& task);

// The name of a signal that ended a task, such as "SIGKILL" ("" where
// programs do not end by signals).
const char* task_signal_name(int signal_number);

// The Windows command line: the quoted path with backslashes, a blank and
// the task's command line; command scripts (.bat, .cmd) through cmd.exe /c.
std::string windows_command_line(const char* path, const std::string& command_line);

// The POSIX argument vector: the path, then the words of the command line
// split by the wrapper's own rules (no shell is involved).
std::vector<std::string> posix_argument_vector(const char* path, const std::string& command_line);

// The Windows environment block: each entry and a zero byte, then a final
// zero byte.
std::string environment_block(const std::vector<std::string>& entries);

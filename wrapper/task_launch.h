// What a task launch needs of the platform (task_launch_win32.cpp,
// task_launch_posix.cpp), and the command forms that the platform launchers
// build from a task. Only the launch code knows what a TASK_PROCESS holds.
#pragma once

#include <string>
#include <vector>

#include "common/process.h"
#include "wrapper/task.h"

// Starts the program at path (resolved, forward slashes) for task with
// command_line, the task's standard files, environment and working
// directory. On success sets task.process and task.process_id and returns
// 0; on failure writes the three failure messages and returns
// ERR_EXEC_FAILED.
int launch_task_process(TASK& task, const char* path, const std::string& command_line);

// True once the task's process has ended, with exit filled in (its CPU
// seconds are the platform's own count of the ended process). The process's
// handles are released then; the task's record of the tree it belongs to
// stays until the task goes.
bool task_process_ended(TASK& task, CHILD_EXIT& exit);

// task_process_ended for a process that has just been killed: true once it
// has ended, false when it has not within a second.
bool wait_briefly_for_end(TASK& task, CHILD_EXIT& exit);

// What a wait for the task's end waits on (wait_for_end_or_wake): Win32 its
// process handle, POSIX a pidfd of it. PLATFORM_INVALID_HANDLE once its end
// has been collected, or where the system offers no such handle.
PLATFORM_HANDLE task_end_handle(const TASK& task);

// Win32: the CPU seconds of every process that was ever in the task's job
// object, ended ones too; false where the system keeps no such count (POSIX,
// or no job object).
bool task_job_cpu_seconds(const TASK& task, double& seconds);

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

// The three lines of a start that failed: the system's text for error (a
// Win32 error code, or an errno on POSIX), the command and exec_dir.
void report_launch_failure(const TASK& task, uint32_t error, const std::string& command);

// Says which standard file of task could not be opened and why (reason in
// the platform's own words), after the launch's own "Error: ... is NULL".
void report_unopened_standard_file(const TASK& task, const char* which, const std::string& path,
                                   const char* reason);

// The command line a launch runs: the task's own, with a blank and each of
// the wrapper's words argv[1..argc-1] after it when append_cmdline_args is
// set and there are any.
std::string launched_command_line(const TASK& task, int argc, char** argv);

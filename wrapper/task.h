// One program of the job: what job.xml says about it, and the state of its
// running process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"

struct XML_READER;
struct JOB_MACROS;

struct TASK {
    // Description, from job.xml.
    std::string application;
    std::string exec_dir;
    std::vector<std::string> setenv_list;
    std::string stdin_filename;
    std::string stdout_filename;
    std::string stderr_filename;
    std::string checkpoint_filename;
    std::string fraction_done_filename;
    std::string command_line;
    double weight = 1.0;
    bool daemon = false;
    bool append_cmdline_args = false;
    bool multi_process = false;
    double time_limit = 0;

    // Run state.
    double cpu_seen = 0;
    double cpu_at_exit = 0;
    double cpu_before = 0;
    bool is_suspended = false;
    double run_seconds = 0;
    PLATFORM_HANDLE process_handle = PLATFORM_INVALID_HANDLE;
    int process_id = 0;  // 0: never launched
    PLATFORM_HANDLE thread_handle = PLATFORM_INVALID_HANDLE;
    int64_t checkpoint_mtime = 0;
    bool checkpoint_first_look = true;
    // CPU seconds of the task's orphaned descendants that the wrapper has
    // reaped (POSIX); they count towards the task.
    double orphan_cpu = 0;
    // POSIX: the signal that ended the task, 0 if it exited by itself.
    int exit_signal = 0;

    // Reads the children of a task element whose start tag was just read;
    // 0, ERR_XML_SYNTAX when the input ends first, or ERR_BUFFER_OVERFLOW
    // when a value outgrows its buffer after macro expansion.
    int parse(XML_READER& xml, const JOB_MACROS& macros);

    // Starts the program; 0 or ERR_EXEC_FAILED. Ends the process with
    // status 1 when the program file is missing.
    int launch(int argc, char** argv);
    // True when the task has ended (or passed its time limit); status set.
    bool check_exit(int& status);
    double fraction_done_from_file();
    bool checkpoint_seen();
    double measure_cpu_time();
    void suspend_process();
    void resume_process();
    void kill_tree();
};

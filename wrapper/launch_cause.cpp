/*
 * Narrows a failed launch down to at most one log line through a chain of tests that stops at the
 * first that holds. The working directory is tested first, then the facts inspect_program_file
 * gathers about the program file.
 */
#include "wrapper/launch_cause.h"

#include "common/files.h"
#include "common/log.h"
#include "common/program_file.h"

void report_launch_cause(const TASK& task, const char* path) {
    const std::string& dir = task.desc.exec_dir;
    if (!dir.empty() && !path_is_directory(dir.c_str())) {
        log_line("wrapper: the task's exec_dir %s %s\n", dir.c_str(),
                 path_exists(dir.c_str()) ? "is not a directory" : "does not exist");
        return;
    }
    PROGRAM_FILE program;
    inspect_program_file(path, program);
    // TASK::launch has already turned away a path that does not exist, so a file gone by now gets
    // no line here.
    if (!program.exists) return;
    if (program.is_directory) {
        log_line("wrapper: %s is a directory, not a program\n", path);
    } else if (!program.runnable) {
        log_line("wrapper: %s %s\n", path, not_runnable_text());
    } else if (program.first_line.empty() || !system_reads_script_line()) {
        return;
    } else if (program.first_line_crlf) {
        // Tested before interpreter_found: a name with a carriage return on its end may not be
        // found either, and the plainer message would hide why.
        log_line("wrapper: the first line of %s ends in a carriage return (CRLF line ends), which the system takes "
                 "as part of the program's name: %s\n",
                 path, program.first_line.c_str());
    } else if (!program.interpreter_found) {
        log_line("wrapper: the program named on the first line of %s could not be found: %s\n", path,
                 program.first_line.c_str());
    }
}

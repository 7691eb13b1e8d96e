// After a task failed to start: one log line that names what in its setup
// explains the failure, found by looking at the working directory and the
// program file.
#pragma once

#include "wrapper/task.h"

// Logs the first cause that holds, in the order the system meets them: an
// exec_dir that is not a directory, a program that is a directory or not
// runnable, a "#!" line that ends in a carriage return or names a program
// that is not there. Nothing when none holds. path is the program as the
// launch was given it, relative to the wrapper's directory.
void report_launch_cause(const TASK& task, const char* path);

// Every task runs in a job object of the wrapper's that kills its processes
// when its last handle closes (task_launch_win32.cpp), so the tasks and
// their descendants end with the wrapper however it ends; nothing is left
// for a restart.
#include "wrapper/earlier_run.h"

const char* const TASK_GROUPS_FILE = ".wrapper_task_groups";

void end_processes_of_earlier_run() {}

void remember_task_process(uint32_t) {}

void end_task_processes_at_crash() {}

void forget_task_processes() {}

// Every task runs in a job object of the wrapper's that kills its processes
// when its last handle closes (task_launch_win32.cpp), so the tasks and
// their descendants end with the wrapper however it ends; nothing is left
// for a restart.
#include "wrapper/earlier_run.h"

#include <windows.h>

#include "runtime/finish.h"

void end_processes_of_earlier_run() {}

void remember_task_process(uint32_t) {}

// The job objects end the tasks with the wrapper; the slot's files of this
// run go now, as at every end.
void end_task_processes_at_crash() {
    DeleteFileA(TASK_GROUPS_FILE);
    noxta_release_lockfile_at_crash();
}

void forget_task_processes() {}

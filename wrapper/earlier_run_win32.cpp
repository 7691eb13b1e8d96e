// Every task runs in one job object of the wrapper's that kills its
// processes when its last handle closes, so the tasks and their descendants
// end with the wrapper however it ends; nothing is left for a restart.
#include "wrapper/earlier_run.h"

#include <windows.h>

namespace {
HANDLE task_job = NULL;
bool job_tried = false;

HANDLE job_object() {
    if (job_tried) return task_job;
    job_tried = true;
    HANDLE job = CreateJobObjectA(NULL, NULL);
    if (!job) return NULL;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    ZeroMemory(&limits, sizeof(limits));
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        CloseHandle(job);
        return NULL;
    }
    task_job = job;
    return task_job;
}
}  // namespace

void end_processes_of_earlier_run() {}

void remember_task_process(TASK& task) {
    HANDLE job = job_object();
    // Where the wrapper itself is in a job that allows no nesting this
    // fails, and the tasks run as before.
    if (job) AssignProcessToJobObject(job, (HANDLE)task.process_handle);
}

void forget_task_processes() {}

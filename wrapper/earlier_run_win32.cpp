// Every task runs in a job object of the wrapper's that kills its processes
// when its last handle closes (task_launch_win32.cpp), so the tasks and
// their descendants end with the wrapper however it ends. What the job
// cannot cover is a task whose wrapper was killed after creating it and
// before it was in its job (Windows before 10 cannot create a process into
// a job), or one that runs outside a job because none could be made: each
// task is on record in the slot, by process id and creation time, before it
// runs, and a restart ends what of that record still runs.
#include "wrapper/earlier_run.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "common/files.h"
#include "common/filetime.h"
#include "common/owned_handle.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "runtime/finish.h"

namespace {

// How long a restart waits for a process it has killed, so that the job's
// files are free again before anything runs.
const DWORD KILLED_PROCESS_WAIT_MS = 5000;

bool creation_ticks(HANDLE process, uint64_t& ticks) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
    ticks = filetime_ticks(created.dwLowDateTime, created.dwHighDateTime);
    return true;
}

// Kills the process pid, and what it has started, when it is the process
// that was created at created: an id that names another process now is left
// alone. The open handle keeps the id from being reused meanwhile.
void end_recorded_process(uint32_t pid, uint64_t created) {
    OWNED_HANDLE process(
        OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    if (!process.valid()) return;
    uint64_t ticks = 0;
    if (!creation_ticks((HANDLE)process.get(), ticks) || ticks != created) return;
    // Outside a job its descendants live on too; a child is linked to it
    // only when it started after it.
    PROCESS_TABLE table;
    snapshot_processes(table);
    std::vector<uint32_t> descendants;
    list_descendants(table, pid, descendants);
    TerminateProcess((HANDLE)process.get(), 0);
    terminate_pids(descendants);
    WaitForSingleObject((HANDLE)process.get(), KILLED_PROCESS_WAIT_MS);
}

}  // namespace

void end_processes_of_earlier_run() {
    if (FILE* f = noxta_open_file(TASK_GROUPS_FILE, "r")) {
        // A line each: the task's process id and its creation time.
        for (const TASK_GROUP& task : read_task_groups(f)) end_recorded_process(task.pgid, task.leader_start);
        fclose(f);
    }
    noxta_delete_file(TASK_GROUPS_FILE);
}

void remember_task_process(uint32_t pid) {
    OWNED_HANDLE process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    uint64_t created = 0;
    if (!process.valid() || !creation_ticks((HANDLE)process.get(), created)) return;
    // Not inheritable (no security attributes): the task must not hold it.
    OWNED_HANDLE file(CreateFileA(TASK_GROUPS_FILE, FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.valid()) return;
    TASK_GROUP task;
    task.pgid = pid;
    task.leader_start = created;
    char line[TASK_GROUP_LINE_SIZE];
    int n = format_task_group(task, line);
    DWORD written = 0;
    WriteFile((HANDLE)file.get(), line, (DWORD)n, &written, NULL);
}

namespace {
// A task runs outside a job: the wrapper's end does not end it.
volatile LONG task_outside_job = 0;
}  // namespace

void kill_task_groups() {}

void keep_task_record_at_crash() { InterlockedExchange(&task_outside_job, 1); }

// The job objects end the tasks with the wrapper, so their record is stale
// and goes with the lock file; a task outside a job keeps its record for the
// next start to end it.
void end_task_processes_at_crash() {
    if (!task_outside_job) DeleteFileA(TASK_GROUPS_FILE);
    noxta_release_lockfile_at_crash();
}

void forget_task_processes() { noxta_delete_file(TASK_GROUPS_FILE); }

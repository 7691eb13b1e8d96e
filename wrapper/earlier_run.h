// Processes of an earlier wrapper in the same slot that was killed before it
// could end its tasks. They must not run on beside the restarted job.
#pragma once

#include <cstdint>

#include "link/slot_files.h"

// Ends every process that a killed earlier wrapper of this slot left
// running. Called once at start-up, once the lock file is held and before
// anything is launched.
void end_processes_of_earlier_run();

// Ties a just-launched task or daemon (pid) to this wrapper, so that it and
// its descendants end with it or with the next start in this slot (Win32:
// its job object does so already).
void remember_task_process(uint32_t pid);

// Ends at once the tasks and daemons of this run and their descendants,
// then deletes TASK_GROUPS_FILE and the lock file: the crash path calls it
// (diagnostics_set_crash_cleanup) before the wrapper ends. Async-signal-safe.
// Win32: only the files, as the job objects end with the wrapper.
void end_task_processes_at_crash();

// Called once every task and daemon has ended: nothing is left to end at
// the next start, and no file of this bookkeeping stays in the slot.
void forget_task_processes();

// Processes of an earlier wrapper in the same slot that was killed before it
// could end its tasks. They must not run on beside the restarted job.
#pragma once

#include <cstdint>

#include "link/slot_files.h"

// Ends every process that a killed earlier wrapper of this slot left
// running. Called once at start-up, once the lock file is held and before
// anything is launched.
void end_processes_of_earlier_run();

// Puts a just-launched task or daemon (pid) on record before it runs, so
// that it and its descendants end with this wrapper or with the next start
// in this slot (Win32: its job object ends them with the wrapper; the
// record covers a task not yet, or never, in its job).
void remember_task_process(uint32_t pid);

// Win32: the task just put on record runs outside a job (none could be
// made, or it could not be put in one), so a crash leaves its record for the
// next start to end it. POSIX: nothing to do.
void keep_task_record_at_crash();

// POSIX: kills (SIGKILL) the process group of every task and daemon of this
// run whose leader the wrapper has not yet collected: the task's own process
// and what it started in its group, found without /proc (a root without it
// has no process list). Only a leader not yet collected makes the group's id
// sure to be this run's. Async-signal-safe. Win32: nothing to do; the process
// list and the job objects reach every task.
void kill_task_groups();

// Ends at once the tasks and daemons of this run and their descendants,
// then deletes TASK_GROUPS_FILE and the lock file: the crash path calls it
// (diagnostics_set_crash_cleanup) before the wrapper ends. Async-signal-safe.
// Win32: only the files, as the job objects end with the wrapper (the
// record stays when a task runs outside a job).
void end_task_processes_at_crash();

// Called once every task and daemon has ended: nothing is left to end at
// the next start, and no file of this bookkeeping stays in the slot.
void forget_task_processes();

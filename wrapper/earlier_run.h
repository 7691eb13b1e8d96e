// Processes of an earlier wrapper in the same slot that was killed before it
// could end its tasks. They must not run on beside the restarted job.
#pragma once

#include "wrapper/task.h"

// Ends every process that a killed earlier wrapper of this slot left
// running. Called once at start-up, before anything is launched.
void end_processes_of_earlier_run();

// Ties a just-launched task or daemon to this wrapper, so that it and its
// descendants end with it or with the next start in this slot.
void remember_task_process(TASK& task);

// Called once every task and daemon has ended: nothing is left to end at
// the next start, and no file of this bookkeeping stays in the slot (where
// an output pattern could pick it up).
void forget_task_processes();

// The files of a slot that the wrapper and its client both name: what the
// client writes before a start, what the wrapper holds and leaves behind,
// and the bookkeeping a restarted wrapper (and a client cleaning up after a
// killed one) reads. Names are relative to the slot directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/process_tree.h"

extern const char* const INIT_DATA_NAME;              // "init_data.xml": written by the client
extern const char* const LOCKFILE_NAME;               // "noxta_lockfile": held by the running wrapper
extern const char* const FINISH_MARKER_NAME;          // "noxta_finish_called": the job finished
extern const char* const TEMPORARY_EXIT_MARKER_NAME;  // "noxta_temporary_exit": start again after a delay
extern const char* const WRAPPER_CHECKPOINT_FILE;     // "wrapper_checkpoint.txt": how far the job has come
extern const char* const WRAPPER_STDERR_NAME;         // "stderr.txt": the wrapper's log
// The wrapper's record of its running tasks, ".wrapper_task_groups": a
// hidden name, so that a task's glob does not take it, and never an output
// of the job.
extern const char* const TASK_GROUPS_FILE;

// One line of TASK_GROUPS_FILE, one task or daemon: POSIX its process group
// (the group's id is its leader's process id, the task's own) and its
// leader's start time; Win32 the task's process id and its creation time.
// The time is as PROCESS_RECORD::start_time counts it, by which a reader
// tells the task the wrapper made from a later process that got the same id.
struct TASK_GROUP {
    uint32_t pgid = 0;
    uint64_t leader_start = 0;
};

// Buffer size of one line of TASK_GROUPS_FILE.
const int TASK_GROUP_LINE_SIZE = 64;

// The line of group, "PGID START\n", into out (TASK_GROUP_LINE_SIZE bytes).
// Returns its length.
int format_task_group(const TASK_GROUP& group, char* out);

// The groups of an open TASK_GROUPS_FILE, in file order, read up to the
// first line that is not one; ids that name no single group (0, 1, or past
// 31 bits) are passed over.
std::vector<TASK_GROUP> read_task_groups(FILE* file);

// The processes that one line of TASK_GROUPS_FILE names now, in table (a
// linked snapshot), appended to out; nothing when the line names another
// process by now. POSIX: the live members of the group, while it is still
// the group the wrapper made (no member started before its leader, and a
// live process of the group's id is that leader). Win32: the task's
// process, when the process of that id has that creation time, and its
// descendants (walked in table, which marks them).
void processes_of_task_record(PROCESS_TABLE& table, const TASK_GROUP& record, std::vector<uint32_t>& out);

// What a wrapper that did not end through its exit path (killed outright,
// or crashed without its cleanup) left running: its tasks' children and
// grandchildren would run on until the slot's next start. slotctl ends
// them. Any thread may call these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One process as seen at a moment: with its start time, its id names it
// even after the id is given to another process.
struct PROCESS_MARK {
    uint32_t pid = 0;
    uint64_t start_time = 0;
};

// The descendants of the wrapper now: taken just before slotctl kills it,
// while their parent links still lead to it.
void mark_descendants(uint32_t wrapper_pid, std::vector<PROCESS_MARK>& out);

// Ends what the wrapper left: each marked process that still runs as the
// same process, and what each line of the slot's TASK_GROUPS_FILE names
// while it is still what the wrapper made (processes_of_task_record: POSIX
// a task's process group, Win32 a task's process and its descendants).
// Returns the ids ended, ascending.
std::vector<uint32_t> end_left_processes(const std::string& slot_dir, const std::vector<PROCESS_MARK>& marked);

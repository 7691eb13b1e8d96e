/*
 * Finds and ends processes that outlived their wrapper. mark_descendants records ids with start
 * times while the parent links can still be followed; end_left_processes later checks those marks
 * and the slot's recorded task groups against a fresh process snapshot in each round, and
 * terminates what still matches.
 */
#include "client/left_processes.h"

#include <algorithm>
#include <cstdio>

#include "client/slot_markers.h"
#include "common/files.h"
#include "common/own_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "link/slot_files.h"

namespace {

// Rounds of looking again: a process may start a child between a look and the kill.
const int KILL_ROUNDS = 3;

std::vector<TASK_GROUP> slot_task_groups(const std::string& slot_dir) {
    FILE* f = noxta_open_file(slot_path(slot_dir, TASK_GROUPS_FILE).c_str(), "r", NO_FILE_RETRY);
    if (!f) return {};
    std::vector<TASK_GROUP> groups = read_task_groups(f);
    fclose(f);
    return groups;
}

}  // namespace

void mark_descendants(uint32_t wrapper_pid, std::vector<PROCESS_MARK>& out) {
    out.clear();
    PROCESS_TABLE table;
    snapshot_processes(table);
    std::vector<uint32_t> pids;
    list_descendants(table, wrapper_pid, pids);
    for (uint32_t pid : pids) out.push_back({pid, table[pid].start_time});
}

std::vector<uint32_t> end_left_processes(const std::string& slot_dir, const std::vector<PROCESS_MARK>& marked) {
    std::vector<TASK_GROUP> groups = slot_task_groups(slot_dir);
    std::vector<uint32_t> ended;
    uint32_t self = (uint32_t)current_process_id();
    for (int round = 0; round < KILL_ROUNDS; round++) {
        PROCESS_TABLE table;
        snapshot_processes(table);
        std::vector<uint32_t> left;
        for (const PROCESS_MARK& m : marked) {
            auto it = table.find(m.pid);
            // An id given to another process shows a different start time, so that process is
            // spared.
            if (it != table.end() && !it->second.exited && it->second.start_time == m.start_time) left.push_back(m.pid);
        }
        for (const TASK_GROUP& g : groups) processes_of_task_record(table, g, left);
        // Keeps this process from ending itself should it turn up among the matches.
        left.erase(std::remove(left.begin(), left.end(), self), left.end());
        if (left.empty()) break;
        terminate_pids(left);
        ended.insert(ended.end(), left.begin(), left.end());
        noxta_sleep_for(0.05);
    }
    std::sort(ended.begin(), ended.end());
    // An id can be collected in more than one round, and unique drops only neighbouring
    // duplicates, hence the sort before it.
    ended.erase(std::unique(ended.begin(), ended.end()), ended.end());
    return ended;
}

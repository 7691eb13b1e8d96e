/*
 * Collects a recorded group's live processes from the snapshot, all or none.
 */
#include "link/slot_files.h"

void processes_of_task_record(PROCESS_TABLE& table, const TASK_GROUP& record, std::vector<uint32_t>& out) {
    // Held apart from out, so a mismatch met after some members matched adds nothing.
    std::vector<uint32_t> members;
    for (const auto& entry : table) {
        const PROCESS_RECORD& r = entry.second;
        if (r.exited || r.group_id != record.pgid) continue;
        if (r.start_time < record.leader_start) return;
        if (r.pid == record.pgid && r.start_time != record.leader_start) return;
        members.push_back(r.pid);
    }
    out.insert(out.end(), members.begin(), members.end());
}

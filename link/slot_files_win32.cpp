#include "link/slot_files.h"

void processes_of_task_record(PROCESS_TABLE& table, const TASK_GROUP& record, std::vector<uint32_t>& out) {
    auto it = table.find(record.pgid);
    if (it == table.end() || it->second.exited || it->second.start_time != record.leader_start) return;
    out.push_back(record.pgid);
    // Outside a job its descendants live on too; a child is linked to it
    // only when it started after it.
    std::vector<uint32_t> descendants;
    list_descendants(table, record.pgid, descendants);
    out.insert(out.end(), descendants.begin(), descendants.end());
}

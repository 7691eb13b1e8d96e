#include "common/process_tree.h"

#include <algorithm>

#include "common/child_ends.h"
#include "common/own_process.h"
#include "common/process.h"
#include "common/process_tree_backend.h"
#include "common/wait.h"

static bool read_number(const char*& p, const char* end, uint64_t& value) {
    while (p < end && *p == ' ') p++;
    if (p >= end || *p < '0' || *p > '9') return false;
    value = 0;
    while (p < end && *p >= '0' && *p <= '9') value = value * 10 + (uint64_t)(*p++ - '0');
    return true;
}

// Skips one blank-separated field (which may be negative).
static bool skip_field(const char*& p, const char* end) {
    while (p < end && *p == ' ') p++;
    if (p >= end) return false;
    while (p < end && *p != ' ') p++;
    return true;
}

bool parse_proc_stat(const char* text, size_t len, PROC_STAT_FIELDS& out) {
    const char* end = text + len;
    const char* p = text;
    uint64_t pid;
    if (!read_number(p, end, pid)) return false;
    const char* close = nullptr;
    for (const char* q = p; q < end; q++)
        if (*q == ')') close = q;
    if (!close) return false;
    p = close + 1;
    while (p < end && *p == ' ') p++;
    if (p >= end) return false;
    out.pid = (uint32_t)pid;
    out.state = *p++;
    uint64_t ppid;
    if (!read_number(p, end, ppid)) return false;  // field 4
    out.parent_pid = (uint32_t)ppid;
    uint64_t group;
    if (!read_number(p, end, group)) return false;  // field 5
    out.group_id = (uint32_t)group;
    for (int field = 6; field <= 13; field++)  // session .. cmajflt
        if (!skip_field(p, end)) return false;
    uint64_t c[4];
    for (auto& v : c)  // utime, stime, cutime, cstime
        if (!read_number(p, end, v)) return false;
    out.utime = c[0];
    out.stime = c[1];
    out.cutime = c[2];
    out.cstime = c[3];
    for (int field = 18; field <= 21; field++)  // priority .. itrealvalue
        if (!skip_field(p, end)) return false;
    return read_number(p, end, out.start_time);  // field 22
}

void add_process_record(PROCESS_TABLE& table, uint32_t pid, uint32_t parent_pid,
                        double user_seconds, double kernel_seconds) {
    PROCESS_RECORD record;
    record.pid = pid;
    record.parent_pid = parent_pid;
    record.user_seconds = user_seconds;
    record.kernel_seconds = kernel_seconds;
    table.emplace(pid, record);  // an existing record of the same pid stays
}

// A process cannot be the child of one that started after it: its parent has
// ended and the id was reused (Win32 never changes the recorded parent).
// Where either start time is unknown (0) the link is kept.
static bool started_before(const PROCESS_RECORD& parent, const PROCESS_RECORD& child) {
    return parent.start_time == 0 || child.start_time == 0 || parent.start_time <= child.start_time;
}

void link_children(PROCESS_TABLE& table) {
    for (auto& entry : table) entry.second.child_pids.clear();
    for (auto& entry : table) {
        auto parent = table.find(entry.second.parent_pid);
        if (parent != table.end() && started_before(parent->second, entry.second)) {
            parent->second.child_pids.push_back(entry.first);
        }
    }
}

int snapshot_processes(PROCESS_TABLE& table) {
    platform_read_process_table(table);
    link_children(table);
    return 0;
}

// Pre-order walk. A child already visited can only be reached again through
// a cycle of reused ids, and it is not listed twice; the root is marked
// first, so a process never appears among its own descendants.
static void visit_descendants(PROCESS_TABLE& table, uint32_t pid, std::vector<uint32_t>& out) {
    auto found = table.find(pid);
    if (found == table.end() || found->second.counted) return;
    found->second.counted = true;
    for (uint32_t child : found->second.child_pids) {
        auto record = table.find(child);
        if (record == table.end() || record->second.counted) continue;
        out.push_back(child);
        visit_descendants(table, child, out);
    }
}

void list_descendants(PROCESS_TABLE& table, uint32_t pid, std::vector<uint32_t>& out) {
    out.clear();
    visit_descendants(table, pid, out);
}

// A linked table that holds at least root and all its descendants: read from
// root down where the platform lists a process's children directly, else
// the whole system, so the cost follows the tree and not the host.
static void snapshot_tree(uint32_t root, PROCESS_TABLE& table) {
    if (!platform_read_process_subtree(root, table)) {
        table.clear();
        platform_read_process_table(table);
    }
    link_children(table);
}

void list_descendants(uint32_t pid, std::vector<uint32_t>& out) {
    PROCESS_TABLE table;
    snapshot_tree(pid, table);
    list_descendants(table, pid, out);
}

static double sum_children(PROCESS_TABLE& table, const PROCESS_RECORD& record) {
    double total = 0.0;
    for (uint32_t child : record.child_pids) {
        auto found = table.find(child);
        if (found == table.end()) continue;
        PROCESS_RECORD& c = found->second;
        if (c.counted) break;  // a cycle: the remaining siblings are left out
        total += c.user_seconds + c.kernel_seconds;
        c.counted = true;
        total += sum_children(table, c);
    }
    return total;
}

double tree_cpu_seconds(PROCESS_TABLE& table, uint32_t pid) {
    auto found = table.find(pid);
    if (found == table.end()) return 0.0;
    PROCESS_RECORD& root = found->second;
    double total = root.user_seconds + root.kernel_seconds;
    root.counted = true;
    return total + sum_children(table, root);
}

double tree_cpu_seconds(uint32_t pid) {
    PROCESS_TABLE table;
    snapshot_tree(pid, table);
    return tree_cpu_seconds(table, pid);
}

static bool kept(const std::vector<uint32_t>& keep_pids, uint32_t pid) {
    return std::find(keep_pids.begin(), keep_pids.end(), pid) != keep_pids.end();
}

void terminate_descendants() {
    std::vector<uint32_t> pids;
    list_descendants((uint32_t)current_process_id(), pids);
    terminate_pids(pids);
}

bool end_descendants(double timeout_seconds) {
    // Killed ones are waited for even once they have left the tree: the
    // orphan of a parent that died first goes to init where this process
    // is not a subreaper, while it may still be on its way out.
    std::vector<uint32_t> killed;
    auto none_left = [&] {
        std::vector<uint32_t> pids, running;
        list_descendants((uint32_t)current_process_id(), pids);
        for (uint32_t pid : pids) {
            if (process_is_running(pid)) running.push_back(pid);
        }
        bool dying = false;
        for (uint32_t pid : killed) dying = dying || (!kept(running, pid) && process_is_running(pid));
        if (running.empty() && !dying) return true;
        terminate_pids(running);
        for (uint32_t pid : running) {
            if (!kept(killed, pid)) killed.push_back(pid);
        }
        return false;
    };
    // A killed process that gets a processor is gone within a millisecond:
    // the first looks come soon, later ones no more often than every 5 ms.
    double pause = 0.0005;
    auto back_off = [&] {
        double now = pause;
        pause = std::min(2 * pause, 0.005);
        return now;
    };
    return wait_until(deadline_in(timeout_seconds), none_left, back_off);
}

int pause_or_resume_descendants(bool resume) {
    std::vector<uint32_t> pids;
    list_descendants((uint32_t)current_process_id(), pids);
    return pause_or_resume_threads(pids, 0, resume, false);
}

size_t process_list_retry_size(size_t size_tried, size_t size_needed) {
    return 2 * std::max(size_tried, size_needed);
}

bool become_child_subreaper() { return platform_become_child_subreaper(); }

double reap_orphan_zombies(const std::vector<uint32_t>& keep_pids) {
    // Most polls come after no child has ended: then nothing is asked, and
    // when one may have, nothing of /proc is read unless one waits.
    static CHILD_ENDS_SEEN ends;
    if (!ends.any_new() || !platform_has_ended_children()) return 0.0;
    PROCESS_TABLE table;
    uint32_t own_pid = (uint32_t)current_process_id();
    snapshot_tree(own_pid, table);
    auto own = table.find(own_pid);
    if (own == table.end()) return 0.0;
    double total = 0.0;
    for (uint32_t child : own->second.child_pids) {
        if (!table[child].exited || kept(keep_pids, child)) continue;
        double seconds = 0.0;
        if (platform_reap_child(child, seconds)) total += seconds;
    }
    return total;
}

double orphan_cpu_seconds(PROCESS_TABLE& table, const std::vector<uint32_t>& keep_pids) {
    uint32_t own_pid = (uint32_t)current_process_id();
    auto own = table.find(own_pid);
    if (own == table.end()) return 0.0;
    own->second.counted = true;  // the walks below never come back up to it
    double total = 0.0;
    std::vector<uint32_t> children = own->second.child_pids;
    for (uint32_t child : children)
        if (child != own_pid && !kept(keep_pids, child) && !table[child].counted)
            total += tree_cpu_seconds(table, child);
    return total;
}

double orphan_cpu_seconds(const std::vector<uint32_t>& keep_pids) {
    PROCESS_TABLE table;
    snapshot_tree((uint32_t)current_process_id(), table);
    return orphan_cpu_seconds(table, keep_pids);
}

// True when table holds pid without children, and own without children
// other than those of keep_pids.
static bool task_alone(const PROCESS_TABLE& table, uint32_t pid, uint32_t own, const std::vector<uint32_t>& keep_pids) {
    auto task = table.find(pid);
    auto wrapper = table.find(own);
    if (task == table.end() || !task->second.child_pids.empty() || wrapper == table.end()) return false;
    for (uint32_t child : wrapper->second.child_pids) {
        if (!kept(keep_pids, child)) return false;
    }
    return true;
}

double task_cpu_seconds(uint32_t pid, const std::vector<uint32_t>& keep_pids, bool* alone) {
    // The task descends from the wrapper, so the wrapper's tree holds both.
    PROCESS_TABLE table;
    uint32_t own = (uint32_t)current_process_id();
    snapshot_tree(own, table);
    if (alone) *alone = task_alone(table, pid, own, keep_pids);
    double task = tree_cpu_seconds(table, pid);
    return task + orphan_cpu_seconds(table, keep_pids);
}

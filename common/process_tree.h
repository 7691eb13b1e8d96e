// Process trees: a snapshot of every process of the system with parent and
// child links, and the walks over it that find descendants, charge a tree's
// CPU time and kill or suspend the wrapper's descendants. Every operation
// takes its own fresh snapshot, so any thread may call them at any time
// (reap_orphan_zombies keeps its place in the count of child ends: one
// thread).
// Parent links are only as good as the system's record: a reused id can make
// a process its own ancestor, and the walks stop at records already visited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct PROCESS_RECORD {
    uint32_t pid = 0;
    uint32_t parent_pid = 0;  // as the system recorded it
    // CPU seconds so far. On POSIX they include the processes this one has
    // already reaped (their time is added to it by the kernel).
    double user_seconds = 0.0;
    double kernel_seconds = 0.0;
    std::vector<uint32_t> child_pids;  // ascending; filled by link_children
    bool counted = false;              // set by a walk that visited it
    bool exited = false;               // POSIX: ended, waiting to be reaped
    // When the process started, in the platform's ticks (POSIX: clock ticks
    // since boot; Win32: FILETIME ticks); with pid it names one process even
    // after its id is reused.
    uint64_t start_time = 0;
    uint32_t group_id = 0;  // POSIX: its process group; Win32: 0
};

// pid -> record, iterated in ascending pid order.
typedef std::map<uint32_t, PROCESS_RECORD> PROCESS_TABLE;

// Fills an empty table with every process of the system and links children.
// A list that cannot be read leaves the table empty. Always 0.
int snapshot_processes(PROCESS_TABLE& table);

// The record of one running process, read on its own (no child links);
// false when no process of that id runs.
bool read_process_record(uint32_t pid, PROCESS_RECORD& out);

// Adds a record (counted false, no children); if pid is already in the table
// the first record stays.
void add_process_record(PROCESS_TABLE& table, uint32_t pid, uint32_t parent_pid,
                        double user_seconds, double kernel_seconds);

// Clears and rebuilds every child_pids: each record whose parent_pid is a key
// is appended to its parent's list, in ascending pid order (so a record that
// names itself as parent, like the idle process 0, is its own child) -
// unless the parent started after it, when its real parent has ended and the
// id names another process now (start times of 0 count as unknown).
void link_children(PROCESS_TABLE& table);

// Every descendant of pid (not pid itself), depth first, children before
// grandchildren of the same branch, each once. Empties out first. The first
// form takes a snapshot; the second walks a given linked table and marks it.
void list_descendants(uint32_t pid, std::vector<uint32_t>& out);
void list_descendants(PROCESS_TABLE& table, uint32_t pid, std::vector<uint32_t>& out);

// User + kernel seconds of pid and its descendants in the snapshot; 0.0 if
// pid is not in it. The walk stops summing a record's children at the first
// child already counted. The second form walks a given linked table.
double tree_cpu_seconds(uint32_t pid);
double tree_cpu_seconds(PROCESS_TABLE& table, uint32_t pid);

// Kills every descendant of the calling process (terminate_pids).
void terminate_descendants();

// terminate_descendants, then again for those that still run, until none
// of the calling process's descendants runs, nor any process it killed
// that has left the tree since, or timeout_seconds have passed on the
// steady clock (a killed process ends a moment after the kill). True when
// none runs.
bool end_descendants(double timeout_seconds);

// Suspends (false) or resumes (true) every descendant of the calling process
// (pause_or_resume_threads, no skipped thread, no exemptions). 0 or -1.
int pause_or_resume_descendants(bool resume);

// The next buffer size when the system's process list did not fit: twice the
// larger of the size tried and the size the system reported as needed.
size_t process_list_retry_size(size_t size_tried, size_t size_needed);

// POSIX: makes the calling process a child subreaper, so that a descendant
// whose parent exits is re-parented to it (and stays in its tree: found,
// charged and killed). Call once at start-up. True on success; Win32, where
// parent links never change, always true.
bool become_child_subreaper();

// POSIX: reaps every ended child of the calling process whose pid is not in
// keep_pids (the running task, whose exit status the driver needs, and the
// daemons), and returns the CPU seconds they and their own reaped children
// used. It reads only the wrapper's own tree, so it costs little whatever
// runs on the host, and once child ends are counted (common/child_ends.h)
// it asks the system nothing until a child has ended since its last look.
// One thread calls it (the driver). Win32: nothing to reap, 0.0, nothing
// read.
double reap_orphan_zombies(const std::vector<uint32_t>& keep_pids);

// CPU seconds of the trees of the calling process's children whose pid is
// not in keep_pids: on POSIX the orphans re-parented to a subreaper, which
// belong to the task that started them. 0.0 when there are none.
double orphan_cpu_seconds(const std::vector<uint32_t>& keep_pids);
double orphan_cpu_seconds(PROCESS_TABLE& table, const std::vector<uint32_t>& keep_pids);

// tree_cpu_seconds of pid plus orphan_cpu_seconds, from one snapshot: what a
// task has used, its orphaned descendants included. alone, when given, is
// set true when the snapshot found the task without a descendant and the
// calling process without a child outside keep_pids, else false.
double task_cpu_seconds(uint32_t pid, const std::vector<uint32_t>& keep_pids, bool* alone = nullptr);

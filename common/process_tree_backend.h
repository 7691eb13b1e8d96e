// The platform half of common/process_tree.cpp, and the reader of the
// POSIX process file system's per-process "stat" line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/process_tree.h"

// Adds a record for every process of the system (no child links). A list
// that cannot be read adds nothing.
void platform_read_process_table(PROCESS_TABLE& table);

bool platform_become_child_subreaper();

// Adds records for root and every descendant of it, read from the root
// down (no child links). False, with the table as it may be, where the
// platform cannot list a process's children: read the whole system then.
bool platform_read_process_subtree(uint32_t root, PROCESS_TABLE& table);

// True when some child of the caller has ended and waits to be reaped,
// looked at without reaping it (POSIX: waitid with WNOWAIT, no /proc
// read); it may be one the caller waits for itself. Always false on Win32,
// where ended processes are never left to reap.
bool platform_has_ended_children();

// Reaps the ended child pid if it is one; true with the CPU seconds it and
// its reaped children used.
bool platform_reap_child(uint32_t pid, double& seconds);

// The fields of a /proc/<pid>/stat line that the system uses; times in
// clock ticks (start_time: since boot).
struct PROC_STAT_FIELDS {
    uint32_t pid = 0;
    uint32_t parent_pid = 0;
    uint32_t group_id = 0;
    char state = 0;
    uint64_t utime = 0, stime = 0, cutime = 0, cstime = 0;
    uint64_t start_time = 0;
};

// The user and kernel seconds of one stat line, the children's reaped time
// counted as its own, as its record holds them.
void proc_stat_seconds(const PROC_STAT_FIELDS& f, double& user, double& kernel);
// Their sum, as a record's user_seconds + kernel_seconds.
double proc_stat_cpu_seconds(const PROC_STAT_FIELDS& f);

// Adds the record of one stat line (proc_stat_seconds) to table.
void add_proc_stat_record(PROCESS_TABLE& table, const PROC_STAT_FIELDS& f);

// Parses one stat line (len bytes, not necessarily terminated). The command
// name in parentheses may hold blanks and parentheses itself, so the fields
// are counted from the last ')'. False for a line of another shape.
bool parse_proc_stat(const char* text, size_t len, PROC_STAT_FIELDS& out);

// POSIX only: reads /proc/<pid>/stat; false if the process is gone.
bool read_proc_stat(uint32_t pid, PROC_STAT_FIELDS& out);
long clock_ticks_per_second();

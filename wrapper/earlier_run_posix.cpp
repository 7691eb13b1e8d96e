// Each task runs in a process group of its own, which its descendants
// inherit even when they are orphaned. The groups are listed in a slot file;
// a restarted wrapper kills the groups of that list that are still the
// same groups (checked by the start time of their processes).
#include "wrapper/earlier_run.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "common/files.h"
#include "common/owned_handle.h"
#include "common/process_tree.h"
#include "runtime/finish.h"

namespace {

// The groups of this run's tasks and daemons, for the crash path, which can
// read no file. 0 is a free place.
const int MAX_LIVE_GROUPS = 256;
std::atomic<int> live_groups[MAX_LIVE_GROUPS];

// True while pid is a child of this process, running or not yet reaped: its
// id, and so its group's, cannot have been given to another process.
bool still_our_child(int pid) {
    siginfo_t info;
    info.si_pid = 0;
    return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Keeps pid among the live groups, in a free place or in that of a group
// whose leader has been reaped; a full table keeps it in the slot file only.
void add_live_group(int pid) {
    for (std::atomic<int>& place : live_groups) {
        int held = place.load();
        if (held == 0 || !still_our_child(held)) {
            place.store(pid);
            return;
        }
    }
}

// Kills the group of record while it is still the group the earlier
// wrapper made, and not a reused id.
void end_group(const TASK_GROUP& record) {
    PROCESS_TABLE table;
    snapshot_processes(table);
    std::vector<uint32_t> members;
    processes_of_task_record(table, record, members);
    if (!members.empty()) kill(-(pid_t)record.pgid, SIGKILL);
}

}  // namespace

void end_processes_of_earlier_run() {
    if (FILE* f = noxta_open_file(TASK_GROUPS_FILE, "r")) {
        for (const TASK_GROUP& group : read_task_groups(f)) end_group(group);
        fclose(f);
    }
    noxta_delete_file(TASK_GROUPS_FILE);
}

void remember_task_process(uint32_t pid) {
    // The child makes itself a group leader too; whichever comes first wins.
    setpgid((pid_t)pid, (pid_t)pid);
    add_live_group((int)pid);
    PROCESS_RECORD record;
    if (!read_process_record(pid, record)) return;
    OWNED_HANDLE file(open(TASK_GROUPS_FILE, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file.valid()) return;
    char line[TASK_GROUP_LINE_SIZE];
    int n = format_task_group({pid, record.start_time}, line);
    ssize_t written = write(file.get(), line, (size_t)n);
    (void)written;
}

void kill_task_groups() {
    for (std::atomic<int>& place : live_groups) {
        int pgid = place.load();
        if (pgid > 1 && still_our_child(pgid)) kill(-(pid_t)pgid, SIGKILL);
    }
}

void end_task_processes_at_crash() {
    kill_task_groups();
    // The groups are ended: their list is stale, and the lock goes as at
    // every end.
    unlink(TASK_GROUPS_FILE);
    noxta_release_lockfile_at_crash();
}

void keep_task_record_at_crash() {}

void forget_task_processes() { noxta_delete_file(TASK_GROUPS_FILE); }

// Each task runs in a process group of its own, which its descendants
// inherit even when they are orphaned. The groups are listed in a slot file;
// a restarted wrapper kills the groups of that list that are still the
// same groups (checked by the start time of their processes).
#include "wrapper/earlier_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "common/files.h"

namespace {

const char* const GROUPS_FILE = "wrapper_task_groups.txt";

struct STAT_FIELDS {
    long pgrp;
    unsigned long long start_time;  // clock ticks since boot
};

bool read_stat(long pid, STAT_FIELDS& out) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
    FILE* f = fopen(path, "re");
    if (!f) return false;
    char line[1024];
    bool ok = false;
    if (fgets(line, sizeof(line), f)) {
        // The command name may hold blanks and parentheses: fields follow the last ')'.
        char* p = strrchr(line, ')');
        if (p) {
            char state;
            long ppid;
            unsigned long long field[19];
            int n = sscanf(p + 1, " %c %ld %ld %*d %*d %*d %*u %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu "
                                  "%llu %llu %llu",
                           &state, &ppid, &out.pgrp, &field[0], &field[1], &field[2], &field[3], &field[4],
                           &field[5], &field[6], &field[7], &field[8], &field[9], &field[10], &field[11],
                           &field[12]);
            // Field 22 of the line, the start time, is the 13th number read after the group.
            if (n == 16) {
                out.start_time = field[12];
                ok = state != 'Z' && state != 'X';
            }
        }
    }
    fclose(f);
    return ok;
}

// Kills group pgid when every live member started no earlier than its
// recorded leader, and a live process of the group's id is that leader: only
// then is it the group the earlier wrapper made, and not a reused id.
void end_group(long pgid, unsigned long long leader_start) {
    DIR* d = opendir("/proc");
    if (!d) return;
    bool members = false, foreign = false;
    while (struct dirent* e = readdir(d)) {
        char* end;
        long pid = strtol(e->d_name, &end, 10);
        if (*end || pid <= 0) continue;
        STAT_FIELDS st;
        if (!read_stat(pid, st) || st.pgrp != pgid) continue;
        if (st.start_time < leader_start || (pid == pgid && st.start_time != leader_start)) foreign = true;
        members = true;
    }
    closedir(d);
    if (members && !foreign) kill(-(pid_t)pgid, SIGKILL);
}

}  // namespace

void end_processes_of_earlier_run() {
    if (FILE* f = noxta_open_file(GROUPS_FILE, "r")) {
        long pgid;
        unsigned long long start;
        while (fscanf(f, "%ld %llu", &pgid, &start) == 2) {
            if (pgid > 1) end_group(pgid, start);
        }
        fclose(f);
    }
    noxta_delete_file(GROUPS_FILE);
}

void remember_task_process(TASK& task) {
    pid_t pid = (pid_t)task.process_id;
    // The child makes itself a group leader too; whichever comes first wins.
    setpgid(pid, pid);
    STAT_FIELDS st;
    if (!read_stat(pid, st)) return;
    int fd = open(GROUPS_FILE, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[64];
    int n = snprintf(line, sizeof(line), "%ld %llu\n", (long)pid, st.start_time);
    ssize_t written = write(fd, line, (size_t)n);
    (void)written;
    close(fd);
}

void forget_task_processes() { noxta_delete_file(GROUPS_FILE); }

/*
 * Defines the slot's file names and turns task groups into text lines and back.
 */
#include "link/slot_files.h"



const char* const INIT_DATA_NAME = "init_data.xml";
const char* const LOCKFILE_NAME = "noxta_lockfile";
const char* const FINISH_MARKER_NAME = "noxta_finish_called";
const char* const TEMPORARY_EXIT_MARKER_NAME = "noxta_temporary_exit";
const char* const WRAPPER_CHECKPOINT_FILE = "wrapper_checkpoint.txt";
const char* const WRAPPER_STDERR_NAME = "stderr.txt";
const char* const TASK_GROUPS_FILE = ".wrapper_task_groups";

// The longest line is 10 digits, a space, 20 digits and a newline, 32 characters, so it fits the
// 64-byte buffer.
int format_task_group(const TASK_GROUP& group, char* out) {
    return snprintf(out, TASK_GROUP_LINE_SIZE, "%u %llu\n", (unsigned)group.pgid, (unsigned long long)group.leader_start);
}

std::vector<TASK_GROUP> read_task_groups(FILE* file) {
    std::vector<TASK_GROUP> groups;
    unsigned long pgid;
    unsigned long long start;
    while (fscanf(file, "%lu %llu", &pgid, &start) == 2) {
        // The check precedes the cast, which would otherwise cut a larger id.
        if (pgid > 1 && pgid <= 0x7fffffffu) groups.push_back({(uint32_t)pgid, (uint64_t)start});
    }
    return groups;
}

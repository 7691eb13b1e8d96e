/*
 * Reads and deletes the small files through which a wrapper tells its client how it ended, and
 * reads its checkpoint. Paths are built by one joining function, and what is missing or malformed
 * leaves defaults or a false result instead of stopping the caller.
 */
#include "client/slot_markers.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/error_codes.h"
#include "common/files.h"

std::string slot_path(const std::string& slot_dir, const char* name) {
    if (slot_dir.empty()) return name;
    char last = slot_dir.back();
    // A backslash counts as a separator too, so "slot\" gets no second one.
    if (last == '/' || last == '\\') return slot_dir + name;
    return slot_dir + "/" + name;
}

namespace {

void strip_line_end(char* line) {
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
}

}  // namespace

void read_slot_markers(const std::string& slot_dir, SLOT_MARKERS& markers) {
    markers = SLOT_MARKERS();
    markers.finish_called = path_exists(slot_path(slot_dir, FINISH_MARKER_NAME).c_str());
    markers.lockfile_present = path_exists(slot_path(slot_dir, LOCKFILE_NAME).c_str());
    std::string temporary = slot_path(slot_dir, TEMPORARY_EXIT_MARKER_NAME);
    if (!path_exists(temporary.c_str())) return;
    // The marker counts by its presence, even when it cannot be opened for its delay.
    markers.temporary_exit = true;
    FILE* f = fopen(temporary.c_str(), "rb");
    if (!f) return;
    char line[512];
    if (fgets(line, sizeof(line), f)) {
        strip_line_end(line);
        char* end = nullptr;
        errno = 0;
        long delay = strtol(line, &end, 10);
        // The line "60" gives 60 and "abc" leaves end at line, so the delay stays 0 and
        // unreadable; errno catches numbers too large for a long.
        if (end != line && errno == 0 && delay >= 0 && delay <= INT_MAX) {
            markers.temporary_delay = (int)delay;
            markers.delay_readable = true;
        }
        if (fgets(line, sizeof(line), f)) {
            strip_line_end(line);
            markers.temporary_reason = line;
        }
    }
    fclose(f);
}

int clear_slot_markers(const std::string& slot_dir) {
    int a = noxta_delete_file(slot_path(slot_dir, FINISH_MARKER_NAME).c_str());
    int b = noxta_delete_file(slot_path(slot_dir, TEMPORARY_EXIT_MARKER_NAME).c_str());
    // Both deletions have been tried by now, so a failure of the first does not keep the second
    // marker.
    return a != 0 || b != 0 ? ERR_UNLINK_FAILED : 0;
}

bool read_wrapper_checkpoint(const std::string& slot_dir, int& tasks_done, double& cpu_seconds) {
    FILE* f = fopen(slot_path(slot_dir, WRAPPER_CHECKPOINT_FILE).c_str(), "rb");
    if (!f) return false;
    int tasks = 0;
    double cpu = 0;
    bool read = fscanf(f, "%d %lf", &tasks, &cpu) == 2 && tasks >= 0;
    fclose(f);
    if (read) {
        tasks_done = tasks;
        cpu_seconds = cpu;
    }
    return read;
}

/*
 * Finds out who holds a slot's lock file and puts it into words. The platform is asked first; when
 * it reports a lock but no process id, the wrapper's log supplies the last process that started
 * there.
 */
#include "client/slot_lock.h"

#include "client/log_follower.h"
#include "client/slot_markers.h"
#include "client/wrapper_log.h"
#include "common/process.h"

uint32_t last_wrapper_start(const std::string& log_path) {
    LOG_FOLLOWER follower;
    follower.path = log_path;
    uint32_t pid = 0;
    for (;;) {
        std::vector<std::string> lines;
        // One call may not reach the end of the log, so reading goes on until the offset stops
        // moving; a later starting line replaces the pid of an earlier one.
        long before = follower.offset;
        follower.read_new_lines(lines);
        for (const std::string& text : lines) {
            WRAPPER_LOG_LINE line;
            parse_wrapper_log_line(text, line);
            if (line.kind == LOG_STARTING) pid = line.pid;
        }
        if (follower.offset == before) return pid;
    }
}

void find_slot_lock_holder(const std::string& slot_dir, SLOT_LOCK_HOLDER& holder) {
    holder = SLOT_LOCK_HOLDER();
    holder.held = platform_lock_holder(slot_path(slot_dir, LOCKFILE_NAME), holder.pid, holder.name);
    if (!holder.held || holder.pid != 0) return;
    uint32_t last = last_wrapper_start(slot_path(slot_dir, WRAPPER_STDERR_NAME));
    // A logged process that has ended cannot be the holder, so the pid then stays 0.
    if (last != 0 && process_is_running(last)) {
        holder.pid = last;
        holder.pid_from_log = true;
    }
}

std::string describe_lock_holder(const SLOT_LOCK_HOLDER& holder) {
    if (holder.pid == 0) return "another process (the system does not say which)";
    std::string text = "process " + std::to_string(holder.pid);
    if (holder.pid_from_log) {
        return text + ", the last wrapper that started in the slot by its " + WRAPPER_STDERR_NAME +
               " (Windows does not tell who holds a file)";
    }
    if (!holder.name.empty()) text += " (" + holder.name + ")";
    return text;
}

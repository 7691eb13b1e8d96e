// The platform-free part of a task's life: its program path, time limit,
// progress and checkpoint files, CPU time, suspension, its end. The command
// forms and the launch's messages are in task_launch.cpp.
#include "wrapper/task.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/fraction.h"
#include "common/log.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "common/strings.h"
#include "common/wait.h"
#include "link/wrapper_log_lines.h"
#include "records/resolve_name.h"
#include "wrapper/earlier_run.h"
#include "wrapper/task_launch.h"

std::vector<TASK> tasks_of(std::vector<TASK_DESC>& descriptions) {
    std::vector<TASK> tasks;
    tasks.reserve(descriptions.size());
    for (TASK_DESC& d : descriptions) tasks.emplace_back(std::move(d));
    return tasks;
}

double charged_cpu_seconds(double seen, double sampled, double job_total) {
    return std::max(seen, std::max(sampled, job_total));
}

namespace {

// Longer than the coarsest tick of the file systems' clocks (FAT keeps
// times to two seconds): a file whose time was older than this when it was
// read gets another time at any later change of its content.
const double FILE_TIME_TICK_SECONDS = 3.0;

// The last number of the file's tail, as a fraction; 0 when it cannot be
// opened or holds none.
double read_fraction_file(const char* path) {
    FILE* f = noxta_open_file(path, "r", NO_FILE_RETRY);
    if (!f) return 0;
    // Only the tail matters, so a task may append without bound.
    if (fseek(f, -32, SEEK_END) != 0) fseek(f, 0, SEEK_SET);
    double result = 0;
    char line[256];
    while (fgets(line, sizeof(line), f)) {
        double value;
        if (sscanf(line, "%lf", &value) == 1) result = value;
    }
    fclose(f);
    // "nan" reads as a number too.
    return clamp_fraction(result);
}

}  // namespace

int TASK::launch(int argc, char** argv, const JOB_MACROS& macros) {
    if (!desc.fraction_done_filename.empty()) noxta_delete_file(desc.fraction_done_filename.c_str());

    // A cut name or path would name another file: such a program counts as
    // missing.
    char app[256];
    if (copy_truncated(app, desc.application.c_str(), sizeof(app)) >= sizeof(app)) {
        fprintf(stderr, PROGRAM_NAME_TOO_LONG_LINE, desc.application.c_str(), (int)sizeof(app) - 1);
        return ERR_NOT_FOUND;
    }
    char path[1024];
    bool cut = false;
    const char* macro = strstr(app, "$PROJECT_DIR");
    if (macro) {
        // Without a project directory "$PROJECT_DIR" is ".", as in the job
        // file's macros; never the root of the file system.
        const std::string& project_dir = macros.project_dir;
        copy_truncated(path, project_dir.empty() ? "." : project_dir.c_str(), sizeof(path));
        cut = append_truncated(path, macro + strlen("$PROJECT_DIR"), sizeof(path)) >= sizeof(path);
    } else {
        std::string resolved;
        noxta_resolve_name(app, resolved);
        cut = copy_truncated(path, resolved.c_str(), sizeof(path)) >= sizeof(path);
    }
    if (cut) {
        fprintf(stderr, PROGRAM_PATH_TOO_LONG_LINE, app, (int)sizeof(path) - 1);
        return ERR_NOT_FOUND;
    }
    if (!path_exists(path)) {
        fprintf(stderr, PROGRAM_MISSING_LINE, path);
        return ERR_NOT_FOUND;
    }
    std::string line = launched_command_line(*this, argc, argv);
    log_line(TASK_RUNNING_LINE, path, line.c_str());
    look_at_checkpoint_before_run();
    forget_poll_state();
    launched_at = monotonic_seconds();
    int retval = launch_task_process(*this, path, line);
    if (retval) return retval;
    stopped_at_limit = false;
    run_seconds = 0;
    is_suspended = false;
    has_ended = false;
    return 0;
}

bool TASK::check_exit(int& status, const std::vector<uint32_t>& keep_pids) {
    CHILD_EXIT exit;
    if (desc.time_limit != 0 && run_seconds > desc.time_limit) {
        log_line("task %s reached time limit %.0f\n", desc.application.c_str(), desc.time_limit);
        // What the tree used up to now, before the kill ends it.
        measure_cpu_time(keep_pids);
        kill_tree();
        // Collect the killed process: its handles are released, and its own
        // count of CPU time is the last word on what it used.
        if (wait_briefly_for_end(*this, exit)) cpu_seen = charged_cpu_seconds(cpu_seen, exit.cpu_seconds + orphan_cpu, 0);
        cpu_at_exit = cpu_seen;
        forget_poll_state();
        has_ended = true;
        stopped_at_limit = true;
        ended_at = monotonic_seconds();
        status = 0;
        return true;
    }
    // Asked of the system only once a child may have ended.
    if (!ends_seen.any_new() || !task_process_ended(*this, exit)) return false;
    // The last sample may be up to ten seconds old: the platform's own count
    // of the finished process is the better figure, and on Win32 the job
    // object's count also holds the descendants that ended meanwhile.
    double job_total = 0;
    task_job_cpu_seconds(*this, job_total);
    cpu_seen = charged_cpu_seconds(cpu_seen, exit.cpu_seconds + orphan_cpu, job_total);
    cpu_at_exit = cpu_seen;
    forget_poll_state();
    exit_signal = exit.signal;
    has_ended = true;
    ended_at = monotonic_seconds();
    status = exit.status;
    return true;
}

double TASK::fraction_done_from_file(bool read_anyway) {
    if (desc.fraction_done_filename.empty()) return 0;
    const char* path = desc.fraction_done_filename.c_str();
    // The time before the stamp, the stamp before the content: a change
    // after either is seen by the next look.
    double now = wall_clock_seconds();
    FILE_STAMP stamp;
    if (!file_stamp(path, stamp)) {
        last_fraction.valid = false;
        return 0;
    }
    FRACTION_READ& last = last_fraction;
    if (!read_anyway && last.valid && last.settled && stamp == last.stamp) return last.fraction;
    last.valid = true;
    last.stamp = stamp;
    last.settled = now - stamp.modified_seconds() >= FILE_TIME_TICK_SECONDS;
    last.fraction = read_fraction_file(path);
    return last.fraction;
}

bool TASK::checkpoint_seen() {
    if (desc.checkpoint_filename.empty()) return false;
    int64_t mtime;
    if (!file_modification_time(desc.checkpoint_filename.c_str(), mtime)) return false;
    bool changed = !checkpoint_first_look && mtime != checkpoint_mtime;
    checkpoint_mtime = mtime;
    checkpoint_first_look = false;
    return changed;
}

void TASK::look_at_checkpoint_before_run() {
    checkpoint_mtime = CHECKPOINT_ABSENT;
    checkpoint_first_look = false;
    if (desc.checkpoint_filename.empty()) return;
    file_modification_time(desc.checkpoint_filename.c_str(), checkpoint_mtime);
}

double TASK::measure_own_cpu_time() {
    double own = 0;
    own_cpu.read((uint32_t)process_id, own);
    double job_total = 0;
    task_job_cpu_seconds(*this, job_total);
    cpu_seen = charged_cpu_seconds(cpu_seen, own + orphan_cpu, job_total);
    return cpu_seen;
}

double TASK::measure_cpu_time(const std::vector<uint32_t>& keep_pids) {
    // The clock and the count of ends come before the sample, so that what
    // runs or ends after them is seen by the next one.
    uint64_t clock = 0;
    bool clocked = own_cpu.clock_reading((uint32_t)process_id, clock);
    bool no_end = !last_tree.ends.any_new();
    bool no_daemon = keep_pids.size() == 1 && keep_pids[0] == (uint32_t)process_id;
    if (!(last_tree.reusable && clocked && no_end && no_daemon && clock == last_tree.clock)) {
        bool alone = false;
        last_tree.seconds = task_cpu_seconds((uint32_t)process_id, keep_pids, &alone);
        last_tree.reusable = alone && clocked && no_daemon;
        last_tree.clock = clock;
    }
    // Orphans re-parented to the wrapper belong to the task that started them.
    double sampled = last_tree.seconds + orphan_cpu;
    double job_total = 0;
    task_job_cpu_seconds(*this, job_total);
    cpu_seen = charged_cpu_seconds(cpu_seen, sampled, job_total);
    return cpu_seen;
}

void TASK::suspend_process() {
    if (desc.multi_process) {
        pause_or_resume_descendants(false);
    } else {
        pause_or_resume_process((uint32_t)process_id, false);
    }
    is_suspended = true;
}

void TASK::resume_process() {
    if (desc.multi_process) {
        pause_or_resume_descendants(true);
    } else {
        pause_or_resume_process((uint32_t)process_id, true);
    }
    is_suspended = false;
}

void TASK::kill_tree() {
    // The groups first: they are found without the process list, which a
    // root without /proc lacks.
    kill_task_groups();
    terminate_descendants();
}

void TASK::forget_poll_state() {
    own_cpu.close();
    ends_seen.forget();
    last_tree = TREE_SAMPLE();
    last_fraction = FRACTION_READ();
}

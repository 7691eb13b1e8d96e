// The platform-free part of a task's life: its program path, the command
// forms, time limit, progress and checkpoint files, CPU time, suspension.
#include "wrapper/task.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/files.h"
#include "common/own_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "common/strings.h"
#include "records/resolve_name.h"
#include "runtime/log_prefix.h"
#include "wrapper/driver.h"
#include "wrapper/task_launch.h"

std::string windows_command_line(const char* path, const std::string& command_line) {
    std::string exe = path;
    for (char& c : exe) {
        if (c == '/') c = '\\';
    }
    bool script = exe.size() >= 4 &&
                  (exe.compare(exe.size() - 4, 4, ".bat") == 0 || exe.compare(exe.size() - 4, 4, ".cmd") == 0);
    std::string line = script ? "cmd.exe /c \"" : "\"";
    line += exe;
    line += "\" ";
    line += command_line;
    return line;
}

std::vector<std::string> posix_argument_vector(const char* path, const std::string& command_line) {
    std::vector<std::string> argv;
    argv.push_back(path);
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back(0);
    std::vector<char*> words(command_line.size() / 2 + 2);
    int n = split_command_line(line.data(), words.data(), (int)words.size());
    for (int i = 0; i < n; i++) argv.push_back(words[i]);
    return argv;
}

std::string environment_block(const std::vector<std::string>& entries) {
    std::string block;
    for (const std::string& e : entries) {
        block += e;
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

int TASK::launch(int argc, char** argv) {
    char prefix[256];
    if (!fraction_done_filename.empty()) noxta_delete_file(fraction_done_filename.c_str());

    // A cut name or path would name another file: such a program counts as
    // missing.
    char app[256];
    if (copy_truncated(app, application.c_str(), sizeof(app)) >= sizeof(app)) {
        fprintf(stderr, "application %s missing: the name is longer than %d characters\n",
                application.c_str(), (int)sizeof(app) - 1);
        terminate_own_process(1);
    }
    char path[1024];
    bool cut = false;
    const char* macro = strstr(app, "$PROJECT_DIR");
    if (macro) {
        // Without a project directory "$PROJECT_DIR" is ".", as in the job
        // file's macros; never the root of the file system.
        const char* project_dir = wrapper_state.init_data.project_dir;
        copy_truncated(path, project_dir[0] ? project_dir : ".", sizeof(path));
        cut = append_truncated(path, macro + strlen("$PROJECT_DIR"), sizeof(path)) >= sizeof(path);
    } else {
        std::string resolved;
        noxta_resolve_name(app, resolved);
        cut = copy_truncated(path, resolved.c_str(), sizeof(path)) >= sizeof(path);
    }
    if (cut) {
        fprintf(stderr, "application %s missing: its path is longer than %d characters\n", app,
                (int)sizeof(path) - 1);
        terminate_own_process(1);
    }
    if (!path_exists(path)) {
        fprintf(stderr, "application %s missing\n", path);
        terminate_own_process(1);
    }
    if (append_cmdline_args && argc >= 2) {
        for (int i = 1; i < argc; i++) {
            command_line += " ";
            command_line += argv[i];
        }
    }
    fprintf(stderr, "%s wrapper: running %s (%s)\n", noxta_log_prefix(prefix, sizeof(prefix)), path,
            command_line.c_str());
    int retval = launch_task_process(*this, path);
    if (retval) return retval;
    run_seconds = 0;
    is_suspended = false;
    return 0;
}

bool TASK::check_exit(int& status) {
    if (time_limit != 0 && run_seconds > time_limit) {
        char prefix[256];
        fprintf(stderr, "%s task %s reached time limit %.0f\n", noxta_log_prefix(prefix, sizeof(prefix)),
                application.c_str(), time_limit);
        kill_tree();
        // Collect the killed process, so that its handles are released.
        int ignored;
        double final_cpu;
        bool ended = false;
        for (int i = 0; i < 100 && !(ended = task_process_ended(*this, ignored, final_cpu)); i++) {
            noxta_sleep_for(0.01);
        }
        if (!ended) release_task_process(*this);
        cpu_at_exit = cpu_seen;
        status = 0;
        return true;
    }
    double final_cpu = 0;
    if (!task_process_ended(*this, status, final_cpu)) return false;
    // The last sample may be up to ten seconds old: the platform's own count
    // of the finished process is the better figure.
    if (final_cpu + orphan_cpu > cpu_seen) cpu_seen = final_cpu + orphan_cpu;
    cpu_at_exit = cpu_seen;
    return true;
}

double TASK::fraction_done_from_file() {
    if (fraction_done_filename.empty()) return 0;
    FILE* f = fopen(fraction_done_filename.c_str(), "r");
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
    // "nan" reads as a number too: anything not in [0, 1] is clamped.
    if (!(result >= 0)) return 0;
    if (result > 1) return 1;
    return result;
}

bool TASK::checkpoint_seen() {
    if (checkpoint_filename.empty()) return false;
    int64_t mtime;
    if (!file_modification_time(checkpoint_filename.c_str(), mtime)) return false;
    bool changed = !checkpoint_first_look && mtime != checkpoint_mtime;
    checkpoint_mtime = mtime;
    checkpoint_first_look = false;
    return changed;
}

double TASK::measure_cpu_time() {
    // Orphans re-parented to the wrapper belong to the task that started them.
    double cpu = task_cpu_seconds((uint32_t)process_id, running_task_pids(*this)) + orphan_cpu;
    if (cpu > cpu_seen) cpu_seen = cpu;
    return cpu_seen;
}

void TASK::suspend_process() {
    if (multi_process) {
        pause_or_resume_descendants(false);
    } else {
        pause_or_resume_process((uint32_t)process_id, false);
    }
    is_suspended = true;
}

void TASK::resume_process() {
    if (multi_process) {
        pause_or_resume_descendants(true);
    } else {
        pause_or_resume_process((uint32_t)process_id, true);
    }
    is_suspended = false;
}

void TASK::kill_tree() { terminate_descendants(); }

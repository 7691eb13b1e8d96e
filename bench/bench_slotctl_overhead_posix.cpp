// slotctl's own cost on the host while it plays the client: three slotctl
// runs at once, each over a slot whose one task sleeps (30 s by default),
// with the output not a terminal (plain lines, four ticks a second). For
// each run: its CPU time as seconds per hour of task time, and its peak
// resident memory; min/median/max over the three. Goals: at most 2 CPU s
// an hour (median) and 8 MiB (maximum).
//
// CPU is the run time of slotctl's own threads (/proc/PID/task/*/schedstat,
// nanoseconds), sampled every 100 ms; the wrapper and the task are other
// processes and not in it. Peak RSS is VmHWM of /proc/PID/status at the
// last sample.
//
// Usage: bench_slotctl_overhead_posix [--task-seconds S]
// Exit status 0 when the goals are met, 1 when one is missed or a run failed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_support.h"

namespace fs = std::filesystem;

namespace {

const char* const SLOTCTL_PATH = NOXTA_BIN_DIR "/slotctl";
const char* const TEST_CHILD_PATH = NOXTA_BIN_DIR "/test_child";
const int RUNS = 3;
const double GOAL_CPU_PER_HOUR = 2.0;
const double GOAL_PEAK_MIB = 8.0;

// Run time of every thread of pid in seconds; negative once it is gone.
double thread_seconds(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    double total = 0;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        FILE* f = fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
        if (!f) continue;
        unsigned long long ns = 0;
        if (fscanf(f, "%llu", &ns) == 1) total += (double)ns * 1e-9;
        fclose(f);
    }
    closedir(d);
    return total;
}

double peak_mib(pid_t pid) {
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char line[256];
    double kib = -1;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "VmHWM:", 6) == 0) kib = atof(line + 6);
    }
    fclose(f);
    return kib / 1024;
}

struct RUN {
    fs::path slot;
    pid_t pid = -1;
    double cpu = 0, peak = 0;
    bool ended = false, ok = false;
};

}  // namespace

int main(int argc, char** argv) {
    double task_seconds = 30;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--task-seconds") == 0 && i + 1 < argc) {
            task_seconds = atof(argv[++i]);
        } else {
            fprintf(stderr, "usage: %s [--task-seconds S]\n", argv[0]);
            return 1;
        }
    }
    fs::path base = bench_scratch("slotctl_overhead");
    std::vector<RUN> runs(RUNS);
    for (int r = 0; r < RUNS; r++) {
        RUN& run = runs[r];
        run.slot = base / ("slot" + std::to_string(r));
        fs::create_directories(run.slot);
        fs::copy_file(TEST_CHILD_PATH, run.slot / "test_child", fs::copy_options::overwrite_existing);
        FILE* job = fopen((run.slot / "job.xml").c_str(), "w");
        fprintf(job, "<job_desc><task><application>test_child</application><command_line>sleep %g</command_line>"
                     "</task></job_desc>\n", task_seconds);
        fclose(job);
        run.pid = fork();
        if (run.pid == 0) {
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            execl(SLOTCTL_PATH, SLOTCTL_PATH, "run", run.slot.c_str(), (char*)nullptr);
            _exit(127);
        }
    }
    for (int left = RUNS; left > 0;) {
        for (RUN& run : runs) {
            if (run.ended) continue;
            double c = thread_seconds(run.pid);
            double p = peak_mib(run.pid);
            if (c >= 0) run.cpu = c;
            if (p >= 0) run.peak = p;
            int status;
            if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
                run.ended = true;
                run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                left--;
            }
        }
        usleep(100 * 1000);
    }
    std::error_code ec;
    fs::remove_all(base, ec);

    std::vector<double> cpu_per_hour, peak;
    bool all_ok = true;
    for (const RUN& run : runs) {
        all_ok = all_ok && run.ok;
        cpu_per_hour.push_back(run.cpu * 3600 / task_seconds);
        peak.push_back(run.peak);
    }
    printf("%s\n", bench_cpus_text(bench_cpus()).c_str());
    BENCH_TABLE table;
    if (!all_ok) {
        table.add({"slotctl CPU per task-hour", "1", "a run failed", "", "", "", "<= 2 s", "MISSED"});
    } else {
        char goal[32];
        snprintf(goal, sizeof goal, "<= %.0f s", GOAL_CPU_PER_HOUR);
        table.add({"slotctl CPU per task-hour, plain lines", "1", bench_spread_text(bench_spread(cpu_per_hour), 3) + " s",
                   "", "", "", goal, bench_spread(cpu_per_hour).median <= GOAL_CPU_PER_HOUR ? "met" : "MISSED"});
        snprintf(goal, sizeof goal, "<= %.0f MiB", GOAL_PEAK_MIB);
        table.add({"slotctl peak RSS", "1", bench_spread_text(bench_spread(peak), 2) + " MiB", "", "", "", goal,
                   bench_spread(peak).max <= GOAL_PEAK_MIB ? "met" : "MISSED"});
    }
    table.print();
    return table.all_met ? 0 : 1;
}

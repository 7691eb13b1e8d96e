// How quickly the wrapper goes from one task to the next: a job of K short
// tasks (200 of 50 ms by default), run standalone. Each task is this program
// started again as "--task STAMPS MS": it reads CLOCK_MONOTONIC at the top
// of main, sleeps MS milliseconds and appends "ENTER EXIT" to STAMPS just
// before it exits. From the stamps:
//   task end -> next start   ENTER of task i+1 - EXIT of task i
//   the job                  (last EXIT - the wrapper's exec) / (K x MS),
//                            the finish step after the last task apart
//   the finish               the wrapper's end - the last EXIT
// R jobs (3 by default) run at the same time, each in its own slot; the
// spread is over their medians. Goals: end -> start <= 10 ms median; the
// job within 20% of K x MS plus the finish. The wrapper's wait wakes at the
// task's end; the gap holds the end's report, the checkpoint written and
// synced to the disk, and the next launch up to the task's main. Suspend and
// quit are measured by bench_control_latency_posix, with a client.
//
// Usage: bench_task_turnaround_posix [--tasks K] [--task-ms MS] [--runs R]
// Exit status 0 when every measured goal is met.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_support.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const char* const WRAPPER_PATH = NOXTA_BIN_DIR "/wrapper";
const char* const STAMPS = "stamps.txt";

// The task: one line "ENTER EXIT", written at once with O_APPEND.
int run_task(const char* path, int ms, double entered) {
    struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    char line[64];
    int n = snprintf(line, sizeof line, "%.6f %.6f\n", entered, bench_now());
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, line, (size_t)n) != n) return 2;
    close(fd);
    return 0;
}

struct SETTINGS {
    int tasks = 200;
    int task_ms = 50;
    int runs = 3;
};

bool parse_settings(int argc, char** argv, SETTINGS& s) {
    for (int i = 1; i < argc; i++) {
        if (i + 1 >= argc) return false;
        if (strcmp(argv[i], "--tasks") == 0) {
            s.tasks = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--task-ms") == 0) {
            s.task_ms = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--runs") == 0) {
            s.runs = atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return s.tasks >= 2 && s.task_ms >= 1 && s.runs >= 3;
}

struct JOB_RUN {
    fs::path slot;
    pid_t pid = -1;
    double started = 0, ended = 0;
    int status = -1;
};

bool write_text(const fs::path& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "we");
    if (!f) return false;
    fputs(text.c_str(), f);
    return fclose(f) == 0;
}

JOB_RUN start_job(const fs::path& base, int index, const SETTINGS& s, const std::string& self) {
    JOB_RUN run;
    run.slot = base / ("slot" + std::to_string(index));
    fs::create_directories(run.slot);
    std::string job = "<job_desc>\n";
    for (int i = 0; i < s.tasks; i++) {
        job += "<task><application>turnaround_task</application><command_line>--task " + std::string(STAMPS) +
               " " + std::to_string(s.task_ms) + "</command_line></task>\n";
    }
    job += "</job_desc>\n";
    write_text(run.slot / "job.xml", job);
    write_text(run.slot / "turnaround_task", "<soft_link>" + self + "</soft_link>\n");
    fflush(nullptr);
    run.started = bench_now();
    run.pid = fork();
    if (run.pid == 0) {
        if (chdir(run.slot.c_str()) != 0) _exit(126);
        int log = open("wrapper_stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (log < 0 || in < 0 || dup2(in, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(126);
        char* argv[] = {(char*)WRAPPER_PATH, nullptr};
        execve(WRAPPER_PATH, argv, environ);
        _exit(127);
    }
    return run;
}

struct JOB_RESULT {
    bool ok = false;
    std::vector<double> gaps_ms;
    double job_ratio = 0, tasks_s = 0, finish_s = 0, wall_s = 0;
};

JOB_RESULT read_result(const JOB_RUN& run, const SETTINGS& s) {
    JOB_RESULT r;
    r.wall_s = run.ended - run.started;
    FILE* f = fopen((run.slot / STAMPS).c_str(), "re");
    if (!f) return r;
    std::vector<std::pair<double, double>> stamps;
    double enter, exit;
    while (fscanf(f, "%lf %lf", &enter, &exit) == 2) stamps.push_back({enter, exit});
    fclose(f);
    if (stamps.size() != (size_t)s.tasks || run.status != 0) return r;
    std::sort(stamps.begin(), stamps.end());
    for (size_t i = 1; i < stamps.size(); i++) r.gaps_ms.push_back((stamps[i].first - stamps[i - 1].second) * 1e3);
    double last_exit = stamps.back().second;
    r.tasks_s = last_exit - run.started;
    r.job_ratio = r.tasks_s / (s.tasks * s.task_ms * 1e-3);
    r.finish_s = run.ended - last_exit;
    r.ok = true;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    double entered = bench_now();
    if (argc == 4 && strcmp(argv[1], "--task") == 0) return run_task(argv[2], atoi(argv[3]), entered);
    SETTINGS s;
    if (!parse_settings(argc, argv, s)) {
        fprintf(stderr, "usage: %s [--tasks K (>= 2)] [--task-ms MS] [--runs R (>= 3)]\n", argv[0]);
        return 2;
    }
    const std::string self = bench_self_path(), base = bench_scratch("bench_turnaround");
    printf("task turnaround: %d jobs of %d tasks of %d ms at the same time, standalone; %s\n", s.runs, s.tasks,
           s.task_ms, bench_cpus_text(bench_cpus()).c_str());
    fflush(stdout);
    std::vector<JOB_RUN> runs;
    for (int i = 0; i < s.runs; i++) runs.push_back(start_job(base, i, s, self));
    for (size_t left = runs.size(); left > 0; left--) {
        int wstatus = 0;
        pid_t pid = wait(&wstatus);
        if (pid < 0) break;
        for (JOB_RUN& run : runs) {
            if (run.pid != pid) continue;
            run.ended = bench_now();
            run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
        }
    }

    std::vector<double> gap_medians, gap_maxima, job_ratios, job_seconds, finishes;
    bool ok = true;
    for (size_t i = 0; i < runs.size(); i++) {
        JOB_RESULT r = read_result(runs[i], s);
        if (!r.ok) {
            printf("  job %zu failed (exit status %d); see wrapper_stderr.txt in %s\n", i + 1, runs[i].status,
                   runs[i].slot.c_str());
            ok = false;
            continue;
        }
        BENCH_SPREAD g = bench_spread(r.gaps_ms);
        printf("  job %zu: %.2f s; end -> start %s ms (min/median/max of %zu); finish %.3f s\n", i + 1, r.wall_s,
               bench_spread_text(g, 1).c_str(), r.gaps_ms.size(), r.finish_s);
        gap_medians.push_back(g.median);
        gap_maxima.push_back(g.max);
        job_ratios.push_back(r.job_ratio);
        job_seconds.push_back(r.tasks_s);
        finishes.push_back(r.finish_s);
    }

    BENCH_TABLE table;
    if (ok) {
        char ideal[64];
        snprintf(ideal, sizeof ideal, "%d x %d ms = %.3f s", s.tasks, s.task_ms, s.tasks * s.task_ms * 1e-3);
        BENCH_SPREAD g = bench_spread(gap_medians), j = bench_spread(job_ratios);
        table.add({"task end -> next start", "1", bench_spread_text(g, 1) + " ms", "", "", "", "<= 10 ms median",
                   g.median <= 10.0 ? "met" : "MISSED"});
        table.add({"  its maximum", "1", bench_spread_text(bench_spread(gap_maxima), 1) + " ms", "", "", "", "", ""});
        table.add({"job of short tasks", "1", bench_spread_text(bench_spread(job_seconds), 3) + " s", ideal, "",
                   bench_spread_text(j, 3), "<= 1.20",
                   j.median <= 1.2 ? "met" : "MISSED"});
        table.add({"  the finish after it", "1", bench_spread_text(bench_spread(finishes), 3) + " s", "", "", "", "",
                   ""});
    } else {
        table.add({"task end -> next start", "1", "a job failed", "", "", "", "<= 10 ms median", "MISSED"});
    }
    printf("\n");
    table.print();
    printf("  (spreads are over the jobs' medians; the job's ratio is its time up to the last task's end over\n"
           "   %d x %d ms)\n", s.tasks, s.task_ms);
    if (ok) fs::remove_all(base);
    return table.all_met ? 0 : 1;
}

// How quickly the wrapper goes from one task to the next: a job of K short
// tasks (200 of 50 ms by default), run standalone. Each task is this program
// started again as "--task STAMPS MS": it reads CLOCK_MONOTONIC at the top
// of main, sleeps MS milliseconds and appends "ENTER EXIT" to STAMPS just
// before it exits. From the stamps:
//   task end -> next start   ENTER of task i+1 - EXIT of task i
//   the job                  (last EXIT - the wrapper's exec) / (K x MS),
//                            the finish step after the last task apart
//   the finish               the wrapper's end - the last EXIT
// R jobs (3 by default) run at the same time, each in its own slot, and
// beside them 2 x R shell loops that run the same K tasks one after another
// (/bin/sh, started directly): the peer, which writes no checkpoint. The
// wrapper's driver and its tasks run at idle priority (SCHED_IDLE), and on
// a busy host that costs them more than any step of theirs: R of the loops
// run at idle priority too (the peer of the goal), R at normal priority. The
// wrapper's gap holds the end's report, the checkpoint written, synced to
// the disk and moved into place, and the next launch up to the task's main;
// so while the jobs run this program measures the slot file system's
// latency for the same write, fsync and rename, every 20 ms. Goals: end ->
// start <= 10 ms median; end -> start less one such latency within 1 ms of
// the shell loop's; the job within 20% of K x MS plus the finish. The
// spreads are over the jobs' medians. Suspend and quit are measured by
// bench_control_latency_posix, with a client.
//
// Usage: bench_task_turnaround_posix [--tasks K] [--task-ms MS] [--runs R]
// Exit status 0 when every measured goal is met.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/bench_support.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const char* const WRAPPER_PATH = NOXTA_BIN_DIR "/wrapper";
const char* const STAMPS = "stamps.txt";

// The task: one line "ENTER EXIT", written at once with O_APPEND.
int run_task(const char* path, int ms, double entered) {
    bench_pause(ms / 1000.0);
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
    bench_write_text(run.slot / "job.xml", job);
    bench_write_text(run.slot / "turnaround_task", "<soft_link>" + self + "</soft_link>\n");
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

// The peer: a shell loop that runs the same tasks in its own directory, at
// idle priority (as the wrapper runs its driver and tasks) or normal.
JOB_RUN start_shell_loop(const fs::path& base, int index, const SETTINGS& s, const std::string& self, bool idle) {
    JOB_RUN run;
    run.slot = base / ((idle ? "idle_loop" : "loop") + std::to_string(index));
    fs::create_directories(run.slot);
    const std::string script = "i=0; while [ \"$i\" -lt " + std::to_string(s.tasks) + " ]; do \"$0\" --task " + STAMPS +
                               " " + std::to_string(s.task_ms) + " || exit 1; i=$((i+1)); done";
    fflush(nullptr);
    run.started = bench_now();
    run.pid = fork();
    if (run.pid == 0) {
        if (chdir(run.slot.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) _exit(126);
        struct sched_param param = {};
        if (idle && sched_setscheduler(0, SCHED_IDLE, &param) != 0) _exit(126);
        char* argv[] = {(char*)"/bin/sh", (char*)"-c", (char*)script.c_str(), (char*)self.c_str(), nullptr};
        execve("/bin/sh", argv, environ);
        _exit(127);
    }
    return run;
}

// One write of a checkpoint-sized file as the wrapper writes its
// checkpoint: write, flush, fsync, close, rename over the last one. Its
// milliseconds, or -1.
double checkpoint_write_ms(const fs::path& dir, const char* tag) {
    const std::string temp = (dir / (std::string(tag) + "_checkpoint_temp.txt")).string(),
                      file = (dir / (std::string(tag) + "_checkpoint.txt")).string();
    double start = bench_now();
    FILE* f = fopen(temp.c_str(), "we");
    if (!f) return -1;
    bool ok = fprintf(f, "%d %f\n", 17, 12.345678) > 0 && fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = fclose(f) == 0 && ok;
    ok = ok && rename(temp.c_str(), file.c_str()) == 0;
    return ok ? (bench_now() - start) * 1e3 : -1;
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
    printf("task turnaround: %d jobs of %d tasks of %d ms and %d shell loops of the same tasks (half at idle "
           "priority) at the same time, standalone; slots in %s; %s\n", s.runs, s.tasks, s.task_ms, 2 * s.runs, base.c_str(),
           bench_cpus_text(bench_cpus()).c_str());
    fflush(stdout);
    std::vector<JOB_RUN> runs, loops;
    for (int i = 0; i < s.runs; i++) {
        runs.push_back(start_job(base, i, s, self));
        loops.push_back(start_shell_loop(base, i, s, self, true));
        loops.push_back(start_shell_loop(base, i, s, self, false));
    }
    // While they run: the file system's write, fsync and rename, every 20 ms.
    const fs::path probe_dir = fs::path(base) / "probe";
    fs::create_directories(probe_dir);
    std::vector<double> sync_ms, idle_sync_ms;
    bool probe_failed = false;
    std::atomic<bool> jobs_running{true}, idle_probe_failed{false};
    std::thread idle_probe([&] {
        struct sched_param param = {};
        if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0) idle_probe_failed = true;
        while (jobs_running && !idle_probe_failed) {
            double ms = checkpoint_write_ms(probe_dir, "idle");
            if (ms < 0) idle_probe_failed = true;
            else idle_sync_ms.push_back(ms);
            bench_pause(0.02);
        }
    });
    for (size_t left = runs.size() + loops.size(); left > 0;) {
        int wstatus = 0;
        pid_t pid = waitpid(-1, &wstatus, WNOHANG);
        if (pid < 0) break;
        if (pid == 0) {
            double ms = checkpoint_write_ms(probe_dir, "normal");
            if (ms < 0) probe_failed = true;
            else sync_ms.push_back(ms);
            bench_pause(0.02);
            continue;
        }
        left--;
        for (std::vector<JOB_RUN>* list : {&runs, &loops}) {
            for (JOB_RUN& run : *list) {
                if (run.pid != pid) continue;
                run.ended = bench_now();
                run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
            }
        }
    }

    jobs_running = false;
    idle_probe.join();
    if (idle_probe_failed || idle_sync_ms.empty()) probe_failed = true;

    std::vector<double> loop_medians[2];  // idle, normal
    bool loops_ok = true;
    for (size_t i = 0; i < loops.size(); i++) {
        bool idle = i % 2 == 0;
        JOB_RESULT r = read_result(loops[i], s);
        if (!r.ok) {
            printf("  shell loop %zu failed (exit status %d) in %s\n", i + 1, loops[i].status, loops[i].slot.c_str());
            loops_ok = false;
            continue;
        }
        BENCH_SPREAD g = bench_spread(r.gaps_ms);
        printf("  shell loop %zu (%s priority): %.2f s; end -> start %s ms (min/median/max of %zu)\n", i / 2 + 1,
               idle ? "idle" : "normal", r.wall_s, bench_spread_text(g, 1).c_str(), r.gaps_ms.size());
        loop_medians[idle ? 0 : 1].push_back(g.median);
    }
    if (probe_failed || sync_ms.empty()) {
        printf("  the write, fsync and rename in %s failed\n", probe_dir.c_str());
        loops_ok = false;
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
        if (loops_ok) {
            BENCH_SPREAD sync = bench_spread(idle_sync_ms), normal_sync = bench_spread(sync_ms),
                         idle = bench_spread(loop_medians[0]), normal = bench_spread(loop_medians[1]);
            char counted[64], excess[64];
            snprintf(counted, sizeof counted, "write+fsync+rename, %zu", idle_sync_ms.size());
            table.add({"  the slot's disk: a checkpoint write, idle priority", "1", bench_spread_text(sync, 2) + " ms",
                       counted, "", "", "", ""});
            snprintf(counted, sizeof counted, "write+fsync+rename, %zu", sync_ms.size());
            table.add({"  the slot's disk: a checkpoint write, normal priority", "1",
                       bench_spread_text(normal_sync, 2) + " ms", counted, "", "", "", ""});
            double beyond = g.median - sync.median - idle.median;
            char value[96];
            snprintf(value, sizeof value, "%.1f - %.2f = %.2f ms (medians)", g.median, sync.median,
                     g.median - sync.median);
            snprintf(excess, sizeof excess, "%+.2f ms", beyond);
            table.add({"  end -> start less the idle write", "1", value, "shell loop, idle priority",
                       bench_spread_text(idle, 1) + " ms", excess, "<= +1 ms", beyond <= 1.0 ? "met" : "MISSED"});
            snprintf(value, sizeof value, "%.1f - %.2f = %.2f ms (medians)", g.median, normal_sync.median,
                     g.median - normal_sync.median);
            snprintf(excess, sizeof excess, "%+.2f ms", g.median - normal_sync.median - normal.median);
            table.add({"  end -> start less the normal write", "1", value, "shell loop, normal priority",
                       bench_spread_text(normal, 1) + " ms", excess, "", ""});
        } else {
            table.add({"  end -> start less the idle write", "1", "a shell loop or the disk probe failed", "", "", "",
                       "<= +1 ms", "MISSED"});
        }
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

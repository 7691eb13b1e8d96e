// The wrapper's own cost on a busy Linux host, measured from outside:
//   1. its CPU time and peak resident memory while it runs a job of one
//      task that sleeps (60 s by default), as CPU seconds per hour of task
//      time, beside the peer: a trivial Python supervisor that polls the
//      same task once a second. R wrappers and R pollers (3 by default)
//      run at the same time, each over its own task; run i of the one is
//      compared with run i of the other;
//   2. the time from its start to the first instruction of its task.
// About 500 sleeping processes run meanwhile, so that each scan of the
// process list costs what it costs on a real host; they are killed at the
// end. Goals: at most 0.4 CPU s per task-hour (median), 4 MiB peak RSS
// (max), 20 ms launch (median). The CPU and memory are measured twice, one
// after the other: standalone (no client, so no heartbeats reach the timer
// thread), then with each wrapper linked to a segment that this program
// creates and serves as a client does (a heartbeat every second, every
// status report taken, this process named as client_pid), where the timer
// thread's own share of the CPU is shown.
//
// CPU is the run time of the supervisor's own threads
// (/proc/PID/task/*/schedstat, nanoseconds), sampled every 100 ms; with a
// client the wrapper's last sample falls in the 2 s pause of its finish
// step, so it is the final figure (standalone the finish does not pause and
// the last few milliseconds may fall after it). It never includes children,
// so the sleeping task is not in it. wait4's figure, which includes the
// reaped task, is shown beside it. Peak RSS is VmHWM of /proc/PID/status at
// the last sample. The wrapper's figure is split into its main thread (the
// driver) and the others (the timer thread), and beside them runs the floor
// of any 100 ms tick on this host: a thread of this program that does
// nothing but sleep 100 ms at a time, one per run.
//
// Launch: the task is this program started again as "--stamp PATH", which
// writes CLOCK_MONOTONIC at the top of main; the wrapper's start is the same
// clock read just before its execve. The same program started directly (fork,
// SCHED_IDLE as the wrapper gives its tasks, execve) is the baseline: what
// any launcher would cost.
//
// Usage: bench_wrapper_overhead_posix [--task-seconds S] [--launches N]
//        [--sleepers N] [--runs R] [--standalone | --client]   (one mode only)
// Exit status 0 when every goal is met, 1 when one is missed or a run failed.
// A plain main: these are long one-shot measurements, not loops to time.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "link/shmem.h"
#include "support/bench_slot_client.h"
#include "support/bench_support.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const char* const WRAPPER_PATH = NOXTA_BIN_DIR "/wrapper";
const char* const TEST_CHILD_PATH = NOXTA_BIN_DIR "/test_child";
const char* const STAMP_FILE = "stamp.txt";
const char* const WRAPPER_LOG = "wrapper_stderr.txt";

struct SETTINGS {
    double task_seconds = 60;
    int launches = 20;
    int sleepers = 500;
    int runs = 3;
    bool standalone = true;  // measure the wrapper without a client
    bool client = true;      // and linked to a served segment
};

struct BENCH_STATE {
    std::string self_path;  // this program, the launch runs' task
    fs::path base;          // temp directory holding every slot
    std::vector<pid_t> sleepers;
    volatile double* exec_time = nullptr;  // shared page: a child's clock before execve
    int slot_count = 0;
} bench;

// --- the task of the launch runs ---------------------------------------

// Written under a temporary name and renamed, so a reader never sees a part.
int write_stamp(const char* path, const struct timespec& at) {
    std::string temp = std::string(path) + ".part";
    FILE* f = fopen(temp.c_str(), "w");
    if (!f) return 2;
    fprintf(f, "%lld %ld\n", (long long)at.tv_sec, (long)at.tv_nsec);
    if (fclose(f) != 0 || rename(temp.c_str(), path) != 0) return 2;
    return 0;
}

bool read_stamp(const fs::path& path, double& seconds) {
    std::string text;
    long long sec;
    long nsec;
    if (!bench_read_file(path.string(), text) || sscanf(text.c_str(), "%lld %ld", &sec, &nsec) != 2) return false;
    seconds = (double)sec + (double)nsec * 1e-9;
    return true;
}

// --- the other processes of the host -------------------------------------

int count_processes() {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] >= '1' && name[0] <= '9') n++;
    }
    return n;
}

// Sleepers die with this program even if it is killed.
bool start_sleepers(int count) {
    pid_t self = getpid();
    for (int i = 0; i < count; i++) {
        pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != self) _exit(0);
            sleep(900);
            _exit(0);
        }
        bench.sleepers.push_back(pid);
    }
    return true;
}

void stop_sleepers() {
    for (pid_t pid : bench.sleepers) kill(pid, SIGKILL);
    for (pid_t pid : bench.sleepers) waitpid(pid, nullptr, 0);
    bench.sleepers.clear();
}

// Tasks of wrappers killed here are re-parented to this subreaper.
void reap_strays() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// --- slots and wrappers --------------------------------------------------

fs::path new_slot(const std::string& task_application, const std::string& command_line) {
    fs::path slot = bench.base / ("slot" + std::to_string(bench.slot_count++));
    fs::create_directories(slot);
    bench_write_text(slot / "job.xml", "<job_desc><task><application>" + task_application +
                                           "</application><command_line>" + command_line +
                                           "</command_line></task></job_desc>\n");
    return slot;
}

// Starts program in slot with its standard output and error in WRAPPER_LOG.
// With idle set, the child runs at SCHED_IDLE, as the wrapper starts a task.
// bench.exec_time holds the clock just before its execve.
pid_t start_in_slot(const fs::path& slot, const std::vector<std::string>& args, bool idle) {
    *bench.exec_time = 0;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(slot.c_str()) != 0) _exit(126);
    int log = open(WRAPPER_LOG, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (log < 0 || in < 0 || dup2(in, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(126);
    close(log);
    close(in);
    if (idle) {
        struct sched_param param;
        memset(&param, 0, sizeof param);
        sched_setscheduler(0, SCHED_IDLE, &param);
    }
    *bench.exec_time = bench_now();
    execve(argv[0], argv.data(), environ);
    _exit(127);
}

// --- reading a running wrapper from /proc ------------------------------

struct PROC_SAMPLE {
    double at = 0;          // monotonic seconds
    double cpu = 0;         // run time of its threads, seconds
    double other_cpu = 0;   // of them, every thread but the main one (the wrapper's timer)
    long hwm_kb = 0;        // VmHWM
    long rss_kb = 0;        // VmRSS
    int threads = 0;
    double tick_cpu = 0;    // utime + stime of /proc/PID/stat, clock ticks
    double child_cpu = 0;   // cutime + cstime: its reaped children (the task)
};

// False when the process is gone or already a zombie (then its memory
// figures are gone too).
bool sample_process(pid_t pid, PROC_SAMPLE& s) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string text;
    if (!bench_read_file(dir + "/stat", text)) return false;
    size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    char state;
    unsigned long long utime, stime;
    long long cutime, cstime;
    if (sscanf(text.c_str() + close + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &state,
               &utime, &stime, &cutime, &cstime) != 5 ||
        state == 'Z' || state == 'X')
        return false;
    double tick = 1.0 / (double)sysconf(_SC_CLK_TCK);
    s.tick_cpu = (double)(utime + stime) * tick;
    s.child_cpu = (double)(cutime + cstime) * tick;

    if (!bench_read_file(dir + "/status", text)) return false;
    const char* hwm = strstr(text.c_str(), "VmHWM:");
    const char* rss = strstr(text.c_str(), "VmRSS:");
    if (!hwm || !rss) return false;
    s.hwm_kb = atol(hwm + 6);
    s.rss_kb = atol(rss + 6);

    double ns = 0, other_ns = 0;
    int threads = 0;
    DIR* d = opendir((dir + "/task").c_str());
    if (!d) return false;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        std::string line;
        if (!bench_read_file(dir + "/task/" + e->d_name + "/schedstat", line)) continue;
        ns += atof(line.c_str());
        if (atol(e->d_name) != (long)pid) other_ns += atof(line.c_str());
        threads++;
    }
    closedir(d);
    s.cpu = ns * 1e-9;
    s.other_cpu = other_ns * 1e-9;
    s.threads = threads;
    s.at = bench_now();
    return true;
}

// --- 1. CPU time and memory over a sleeping task -----------------------

// One supervisor (the wrapper, or the peer poller) over one sleeping task.
struct CPU_RUN {
    fs::path slot;
    BENCH_SLOT_CLIENT client;  // attached only with --client
    pid_t pid = -1;
    pid_t task = 0;
    PROC_SAMPLE last, first_with_task, last_with_task;
    bool seen_task = false, task_ended = false, gone = false;
    int exit_status = -1;
    struct rusage usage {};

    void sample() {
        if (gone) return;
        PROC_SAMPLE s;
        if (!sample_process(pid, s)) {  // exited: the previous sample was its last
            gone = true;
            // A poller may reap its task and exit between two samples.
            if (seen_task) task_ended = true;
            return;
        }
        last = s;
        if (task == 0) {
            std::string text;
            if (bench_read_file((slot / "task_pid.txt").string(), text)) task = (pid_t)atol(text.c_str());
        }
        if (task && !task_ended) {
            if (bench_process_running(task)) {
                if (!seen_task) {
                    first_with_task = s;
                    client.drop_name();
                }
                seen_task = true;
                last_with_task = s;
            } else if (seen_task) {
                task_ended = true;
            }
        }
    }
};

struct CPU_RESULT {
    bool ok = false;
    int exit_status = -1;
    double task_seconds = 0;         // the task seen running
    double cpu_to_task = 0;          // start-up, up to the task's first sample
    double cpu_polling = 0;          // while the task ran
    double timer_polling = 0;        // of it, the threads but the main one
    double cpu_total = 0;            // own threads, last sample
    double cpu_after_task = 0;       // from the task's end to the last sample
    double wait4_cpu = 0;            // supervisor + reaped task
    double per_hour = 0;             // start-up and finish once, polling for an hour
    double main_per_hour = 0;        // of the polling, the main thread's for an hour
    double others_per_hour = 0;      // the other threads' (the timer's) for an hour
    long hwm_kb = 0;
    int threads = 0;
};

CPU_RESULT result_of(const CPU_RUN& run) {
    CPU_RESULT r;
    r.exit_status = run.exit_status;
    r.task_seconds = run.last_with_task.at - run.first_with_task.at;
    r.cpu_to_task = run.first_with_task.cpu;
    r.cpu_polling = run.last_with_task.cpu - run.first_with_task.cpu;
    r.timer_polling = run.last_with_task.other_cpu - run.first_with_task.other_cpu;
    r.cpu_total = run.last.cpu;
    r.cpu_after_task = run.last.cpu - run.last_with_task.cpu;
    r.wait4_cpu = (double)run.usage.ru_utime.tv_sec + (double)run.usage.ru_utime.tv_usec * 1e-6 +
                  (double)run.usage.ru_stime.tv_sec + (double)run.usage.ru_stime.tv_usec * 1e-6;
    r.hwm_kb = run.last.hwm_kb;
    r.threads = run.last.threads;
    r.ok = run.seen_task && run.task_ended && r.task_seconds > 0 && r.exit_status == 0;
    if (r.ok) {
        r.per_hour = r.cpu_to_task + r.cpu_after_task + r.cpu_polling / r.task_seconds * 3600.0;
        r.main_per_hour = (r.cpu_polling - r.timer_polling) / r.task_seconds * 3600.0;
        r.others_per_hour = r.timer_polling / r.task_seconds * 3600.0;
    }
    return r;
}

// The peer: a trivial supervisor that starts the task and polls it once a
// second, in Python as such a poller is commonly written.
const char* const POLLER =
    "import subprocess, sys, time\n"
    "p = subprocess.Popen(sys.argv[1:])\n"
    "while p.poll() is None:\n"
    "    time.sleep(1)\n";

// Starts runs wrappers and runs pollers at once, each over its own task
// sleeping task_seconds, and samples them all every 100 ms until they end.
void measure_cpu(double task_seconds, int runs, bool with_client, std::vector<CPU_RESULT>& wrappers,
                 std::vector<CPU_RESULT>& pollers) {
    char words[128];
    snprintf(words, sizeof words, "pidfile task_pid.txt sleep %g", task_seconds);
    std::vector<CPU_RUN> all;
    for (int i = 0; i < 2 * runs; i++) {
        bool wrapper = i % 2 == 0;
        CPU_RUN run;
        run.slot = new_slot("test_child", words);
        std::error_code ec;
        fs::copy_file(TEST_CHILD_PATH, run.slot / "test_child", ec);
        if (ec) {
            fprintf(stderr, "cannot copy %s: %s\n", TEST_CHILD_PATH, ec.message().c_str());
            return;
        }
        std::string comm_obj_name = "bench_overhead_" + std::to_string(getpid()) + "_" + std::to_string(i);
        if (wrapper && with_client && !run.client.make(run.slot, comm_obj_name, false)) {
            fprintf(stderr, "cannot create the segment of slot %s\n", run.slot.c_str());
            return;
        }
        std::vector<std::string> argv = {WRAPPER_PATH};
        if (!wrapper) {
            argv = {"/usr/bin/python3", "-c", POLLER, "./test_child", "pidfile", "task_pid.txt", "sleep",
                    std::to_string(task_seconds)};
        }
        run.pid = start_in_slot(run.slot, argv, false);
        all.push_back(run);
    }
    double give_up_at = bench_now() + task_seconds + 60;
    for (int samples = 0;; samples++) {
        bool running = false;
        for (CPU_RUN& run : all) {
            run.sample();
            if (samples % 10 == 0) run.client.serve();
            running = running || !run.gone;
        }
        if (!running || bench_now() > give_up_at) break;
        usleep(100000);
    }
    for (CPU_RUN& run : all) {
        if (bench_process_running(run.pid)) kill(run.pid, SIGKILL);  // hung: the run fails
        int wstatus = 0;
        if (wait4(run.pid, &wstatus, 0, &run.usage) == run.pid)
            run.exit_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    }
    for (size_t i = 0; i < all.size(); i++) (i % 2 == 0 ? wrappers : pollers).push_back(result_of(all[i]));
    for (CPU_RUN& run : all) run.client.stop();
}

// A thread that only sleeps 100 ms at a time, as the timer thread does
// between its ticks: the least any 100 ms tick costs on this host.
struct SLEEP_LOOP {
    std::atomic<bool> stop{false};
    std::atomic<long> tid{0};
    std::thread thread;
    double started_at = 0, started_ns = 0;

    double run_ns() const {
        std::string line;
        bench_read_file("/proc/self/task/" + std::to_string(tid.load()) + "/schedstat", line);
        return atof(line.c_str());
    }
    void start() {
        thread = std::thread([this] {
            tid = syscall(SYS_gettid);
            while (!stop) bench_pause(0.1);
        });
        while (tid == 0) usleep(1000);
        started_at = bench_now();
        started_ns = run_ns();
    }
    // CPU seconds per hour since start; the thread is stopped.
    double finish() {
        double per_hour = (run_ns() - started_ns) * 1e-9 / (bench_now() - started_at) * 3600.0;
        stop = true;
        thread.join();
        return per_hour;
    }
};

// --- 2. start to the task's first instruction --------------------------

// Starts one run and waits for the stamp; the milliseconds from the exec of
// the started program to the task's first instruction, or -1.
double one_launch(bool through_wrapper) {
    fs::path slot;
    pid_t pid;
    if (through_wrapper) {
        slot = new_slot("stamp_task", std::string("--stamp ") + STAMP_FILE);
        bench_write_text(slot / "stamp_task", "<soft_link>" + bench.self_path + "</soft_link>\n");
        pid = start_in_slot(slot, {WRAPPER_PATH}, false);
    } else {
        slot = bench.base / ("slot" + std::to_string(bench.slot_count++));
        fs::create_directories(slot);
        pid = start_in_slot(slot, {bench.self_path, "--stamp", STAMP_FILE}, true);
    }
    if (pid < 0) return -1;
    double stamp = 0, give_up_at = bench_now() + 10;
    bool got = false;
    while (!(got = read_stamp(slot / STAMP_FILE, stamp)) && bench_now() < give_up_at) usleep(500);
    double started = *bench.exec_time;
    // The wrapper would now poll its ended task and pause 2 s to finish:
    // not part of the launch, so it is cut short.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    reap_strays();
    if (!got || started == 0) return -1;
    return (stamp - started) * 1000.0;
}

struct LAUNCH_RESULT {
    std::vector<double> ms;
    double first_ms = -1;  // the run before them, with colder caches
    int failed = 0;
};

LAUNCH_RESULT measure_launches(int runs, bool through_wrapper) {
    LAUNCH_RESULT r;
    r.first_ms = one_launch(through_wrapper);
    for (int i = 0; i < runs; i++) {
        double ms = one_launch(through_wrapper);
        if (ms < 0)
            r.failed++;
        else
            r.ms.push_back(ms);
    }
    return r;
}

// --- report ----------------------------------------------------------------

bool parse_settings(int argc, char** argv, SETTINGS& s) {
    for (int i = 1; i < argc; i++) {
        bool flag = strcmp(argv[i], "--client") == 0 || strcmp(argv[i], "--standalone") == 0;
        if (i + 1 >= argc && !flag) return false;
        if (strcmp(argv[i], "--task-seconds") == 0)
            s.task_seconds = atof(argv[++i]);
        else if (strcmp(argv[i], "--launches") == 0)
            s.launches = atoi(argv[++i]);
        else if (strcmp(argv[i], "--sleepers") == 0)
            s.sleepers = atoi(argv[++i]);
        else if (strcmp(argv[i], "--runs") == 0)
            s.runs = atoi(argv[++i]);
        else if (strcmp(argv[i], "--client") == 0)
            s.standalone = false;
        else if (strcmp(argv[i], "--standalone") == 0)
            s.client = false;
        else
            return false;
    }
    return s.task_seconds >= 3 && s.launches >= 3 && s.sleepers >= 0 && s.runs >= 3 && (s.standalone || s.client);
}

void print_cpu_details(const char* name, const std::vector<CPU_RESULT>& results) {
    for (size_t i = 0; i < results.size(); i++) {
        const CPU_RESULT& r = results[i];
        if (!r.ok) {
            printf("  %s run %zu failed (exit status %d); see %s in %s\n", name, i + 1, r.exit_status, WRAPPER_LOG,
                   bench.base.c_str());
            continue;
        }
        printf("  %s run %zu: task %.1f s; own CPU %.4f s to the task, %.4f s while it ran (%.3f ms/s), "
               "%.4f s after; wait4 %.4f s (with the task); %d thread(s); VmHWM %.2f MiB\n",
               name, i + 1, r.task_seconds, r.cpu_to_task, r.cpu_polling, r.cpu_polling / r.task_seconds * 1000.0,
               r.cpu_after_task, r.wait4_cpu, r.threads, (double)r.hwm_kb / 1024.0);
        if (r.threads > 1) {
            printf("    of it the threads but the main one (the timer's 100 ms ticks): %.4f s (%.3f ms/s)\n",
                   r.timer_polling, r.timer_polling / r.task_seconds * 1000.0);
        }
    }
}

std::string spread_of(const std::vector<double>& v, int decimals, const char* unit) {
    return bench_spread_text(bench_spread(v), decimals) + unit;
}

// Runs the CPU and memory measurement in one mode and adds its rows;
// false when a run failed. The timer's row comes only with its thread.
bool measure_mode(const SETTINGS& settings, bool with_client, BENCH_TABLE& table, std::string& threads) {
    const char* mode = with_client ? "with a client" : "standalone";
    printf("\nCPU and memory over a task that sleeps %.0f s: %d wrappers (%s) and %d Python pollers at the same time\n",
           settings.task_seconds, settings.runs,
           with_client ? "each linked to a served segment" : "standalone", settings.runs);
    fflush(stdout);
    std::vector<CPU_RESULT> wrappers, pollers;
    std::vector<SLEEP_LOOP> loops(settings.runs);
    for (SLEEP_LOOP& loop : loops) loop.start();
    measure_cpu(settings.task_seconds, settings.runs, with_client, wrappers, pollers);
    std::vector<double> floor_per_hour;
    for (SLEEP_LOOP& loop : loops) floor_per_hour.push_back(loop.finish());
    print_cpu_details("wrapper", wrappers);
    print_cpu_details("poller ", pollers);
    std::vector<double> cpu_w, cpu_p, cpu_ratio, rss_w, rss_p, rss_ratio, main_w, others_w;
    bool runs_ok = wrappers.size() == (size_t)settings.runs && pollers.size() == (size_t)settings.runs;
    for (size_t i = 0; runs_ok && i < wrappers.size(); i++) {
        runs_ok = wrappers[i].ok && pollers[i].ok;
        cpu_w.push_back(wrappers[i].per_hour);
        main_w.push_back(wrappers[i].main_per_hour);
        others_w.push_back(wrappers[i].others_per_hour);
        cpu_p.push_back(pollers[i].per_hour);
        cpu_ratio.push_back(wrappers[i].per_hour / pollers[i].per_hour);
        rss_w.push_back((double)wrappers[i].hwm_kb / 1024.0);
        rss_p.push_back((double)pollers[i].hwm_kb / 1024.0);
        rss_ratio.push_back(rss_w.back() / rss_p.back());
    }
    threads = std::to_string(wrappers.empty() ? 0 : wrappers[0].threads);
    if (!runs_ok) {
        table.add({std::string("wrapper CPU per task-hour, ") + mode, threads, "a run failed", "", "", "", "<= 0.4 s",
                   "MISSED"});
        return false;
    }
    table.add({std::string("wrapper CPU per task-hour, ") + mode, threads, spread_of(cpu_w, 3, " s"),
               "Python 1-s poller", spread_of(cpu_p, 3, " s"), spread_of(cpu_ratio, 2, ""), "<= 0.4 s",
               bench_spread(cpu_w).median <= 0.4 ? "met" : "MISSED"});
    table.add({"  of it the driver's thread", "1", spread_of(main_w, 3, " s"), "", "", "", "", ""});
    if (wrappers[0].threads > 1) {
        table.add({"  of it the timer thread", "1", spread_of(others_w, 3, " s"), "100 ms sleep loop",
                   spread_of(floor_per_hour, 3, " s"), "", "", ""});
    }
    table.add({std::string("wrapper peak RSS, ") + mode, threads, spread_of(rss_w, 2, " MiB"), "Python 1-s poller",
               spread_of(rss_p, 2, " MiB"), spread_of(rss_ratio, 2, ""), "<= 4 MiB",
               bench_spread(rss_w).max <= 4.0 ? "met" : "MISSED"});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // First, before anything else of this program: the launch runs' task.
    struct timespec entered;
    clock_gettime(CLOCK_MONOTONIC, &entered);
    if (argc == 3 && strcmp(argv[1], "--stamp") == 0) return write_stamp(argv[2], entered);

    SETTINGS settings;
    if (!parse_settings(argc, argv, settings)) {
        fprintf(stderr,
                "usage: %s [--task-seconds S (>= 3)] [--launches N (>= 3)] [--sleepers N] [--runs R (>= 3)] "
                "[--standalone | --client]\n",
                argv[0]);
        return 2;
    }
    bench.self_path = fs::canonical("/proc/self/exe").string();
    bench.base = fs::temp_directory_path() / ("bench_wrapper_overhead." + std::to_string(getpid()));
    fs::create_directories(bench.base);
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 1;
    bench.exec_time = (volatile double*)page;
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

    int before = count_processes();
    if (!start_sleepers(settings.sleepers)) fprintf(stderr, "could not start every sleeper: %s\n", strerror(errno));
    usleep(200000);
    int host_processes = count_processes();

    printf("wrapper overhead: %s\n", WRAPPER_PATH);
    printf("host: %d processes (%d before the %zu sleepers), %ld CPUs, load %s\n", host_processes, before,
           bench.sleepers.size(), sysconf(_SC_NPROCESSORS_ONLN), bench_load_average().c_str());

    printf("%s\n", bench_cpus_text(bench_cpus()).c_str());
    fflush(stdout);

    LAUNCH_RESULT wrapped = measure_launches(settings.launches, true);
    LAUNCH_RESULT direct = measure_launches(settings.launches, false);
    printf("\nstart to the task's first instruction (CLOCK_MONOTONIC, exec to main), %d launches each:\n",
           settings.launches);
    printf("  through the wrapper: %zu ok, %d failed, warm-up %.3f ms; started directly: %zu ok, %d failed\n",
           wrapped.ms.size(), wrapped.failed, wrapped.first_ms, direct.ms.size(), direct.failed);

    BENCH_TABLE table;
    std::string threads = "2";
    bool runs_ok = true;
    if (settings.standalone) runs_ok = measure_mode(settings, false, table, threads) && runs_ok;
    if (settings.client) runs_ok = measure_mode(settings, true, table, threads) && runs_ok;
    if (!wrapped.ms.empty() && !direct.ms.empty()) {
        double share = bench_spread(wrapped.ms).median - bench_spread(direct.ms).median;
        char share_text[64];
        snprintf(share_text, sizeof share_text, "+%.3f ms", share);
        table.add({"launch: start to task's main", threads, spread_of(wrapped.ms, 3, " ms"), "started directly",
                   spread_of(direct.ms, 3, " ms"), share_text, "< 20 ms", bench_spread(wrapped.ms).median < 20.0 ? "met" : "MISSED"});
    } else {
        table.add({"launch: start to task's main", threads, "no run succeeded", "", "", "", "< 20 ms", "MISSED"});
    }
    printf("\n");
    table.print();
    printf("  (CPU per task-hour: start-up and finish once, plus the CPU per second while the task ran x 3600;\n"
           "   the driver's and the timer's shares are of the polling alone; the 100 ms sleep loop is a thread of\n"
           "   this program that only sleeps, the floor of a 100 ms tick here; ratio: the wrapper's over the\n"
           "   poller's in the same run; launch ratio: difference of the medians; the CPU goal holds for the\n"
           "   median, the RSS goal for the max)\n");

    stop_sleepers();
    reap_strays();
    if (runs_ok) {
        std::error_code ec;
        fs::remove_all(bench.base, ec);
    }
    return table.all_met ? 0 : 1;
}

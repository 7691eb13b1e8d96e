// The wrapper's own cost on a busy Linux host, measured from outside:
//   1. its CPU time and peak resident memory while it runs a job of one
//      task that sleeps (60 s by default), as CPU seconds per hour of task
//      time;
//   2. the time from its start to the first instruction of its task.
// About 500 sleeping processes run meanwhile, so that each scan of the
// process list costs what it costs on a real host; they are killed at the
// end. Goals: at most 2 CPU s per hour, 8 MiB peak RSS, 20 ms launch median.
//
// CPU is the run time of the wrapper's own threads (/proc/PID/task/*/schedstat,
// nanoseconds), sampled every 100 ms; the last sample falls in the 2 s pause
// of its finish step, so it is the final figure. It never includes children,
// so the sleeping task is not in it. wait4's figure, which includes the task
// the wrapper reaped, is shown beside it. Peak RSS is VmHWM of
// /proc/PID/status at the last sample (wait4's ru_maxrss also covers the task).
//
// Launch: the task is this program started again as "--stamp PATH", which
// writes CLOCK_MONOTONIC at the top of main; the wrapper's start is the same
// clock read just before its execve. The same program started directly (fork,
// SCHED_IDLE as the wrapper gives its tasks, execve) is the baseline: what
// any launcher would cost.
//
// Usage: bench_wrapper_overhead_posix [--task-seconds S] [--launches N] [--sleepers N]
// Exit status 0 when every goal is met, 1 when one is missed or a run failed.
// A plain main: these are long one-shot measurements, not loops to time.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
};

struct BENCH_STATE {
    std::string self_path;  // this program, the launch runs' task
    fs::path base;          // temp directory holding every slot
    std::vector<pid_t> sleepers;
    volatile double* exec_time = nullptr;  // shared page: a child's clock before execve
    int slot_count = 0;
} bench;

double monotonic_seconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value at fraction q of the sorted values (nearest rank).
double quantile_of(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(q * (double)(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

bool read_text(const std::string& path, std::string& out) {
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return true;
}

bool write_text(const fs::path& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "we");
    if (!f) return false;
    fputs(text.c_str(), f);
    return fclose(f) == 0;
}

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
    if (!read_text(path.string(), text) || sscanf(text.c_str(), "%lld %ld", &sec, &nsec) != 2) return false;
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
    write_text(slot / "job.xml", "<job_desc><task><application>" + task_application +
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
    *bench.exec_time = monotonic_seconds();
    execve(argv[0], argv.data(), environ);
    _exit(127);
}

// --- reading a running wrapper from /proc ------------------------------

struct PROC_SAMPLE {
    double at = 0;          // monotonic seconds
    double cpu = 0;         // run time of its threads, seconds
    long hwm_kb = 0;        // VmHWM
    long rss_kb = 0;        // VmRSS
    int threads = 0;
    double tick_cpu = 0;    // utime + stime of /proc/PID/stat, clock ticks
    double child_cpu = 0;   // cutime + cstime: its reaped children (the task)
};

// The state letter of /proc/PID/stat, 0 when the process is gone.
char process_state(pid_t pid) {
    std::string text;
    if (!read_text("/proc/" + std::to_string(pid) + "/stat", text)) return 0;
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return 0;
    return text[close + 2];
}

// False when the process is gone or already a zombie (then its memory
// figures are gone too).
bool sample_process(pid_t pid, PROC_SAMPLE& s) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string text;
    if (!read_text(dir + "/stat", text)) return false;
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

    if (!read_text(dir + "/status", text)) return false;
    const char* hwm = strstr(text.c_str(), "VmHWM:");
    const char* rss = strstr(text.c_str(), "VmRSS:");
    if (!hwm || !rss) return false;
    s.hwm_kb = atol(hwm + 6);
    s.rss_kb = atol(rss + 6);

    double ns = 0;
    int threads = 0;
    DIR* d = opendir((dir + "/task").c_str());
    if (!d) return false;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        std::string line;
        if (!read_text(dir + "/task/" + e->d_name + "/schedstat", line)) continue;
        ns += atof(line.c_str());
        threads++;
    }
    closedir(d);
    s.cpu = ns * 1e-9;
    s.threads = threads;
    s.at = monotonic_seconds();
    return true;
}

bool process_running(pid_t pid) {
    char state = process_state(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

// --- 1. CPU time and memory over a sleeping task -----------------------

struct CPU_RESULT {
    bool ok = false;
    int exit_status = -1;
    double task_seconds = 0;         // the task seen running
    double cpu_to_task = 0;          // start-up, up to the task's first sample
    double cpu_polling = 0;          // while the task ran
    double cpu_total = 0;            // own threads, last sample
    double cpu_after_task = 0;       // from the task's end to the last sample
    double wait4_cpu = 0;            // wrapper + reaped task
    double child_cpu = 0;            // cutime + cstime at the last sample
    double tick_cpu = 0;             // utime + stime at the last sample
    long hwm_kb = 0, rss_kb = 0, wait4_maxrss_kb = 0;
    int threads = 0;
};

CPU_RESULT measure_cpu(double task_seconds) {
    CPU_RESULT r;
    char words[128];
    snprintf(words, sizeof words, "pidfile task_pid.txt sleep %g", task_seconds);
    fs::path slot = new_slot("test_child", words);
    std::error_code ec;
    fs::copy_file(TEST_CHILD_PATH, slot / "test_child", ec);
    if (ec) {
        fprintf(stderr, "cannot copy %s: %s\n", TEST_CHILD_PATH, ec.message().c_str());
        return r;
    }
    pid_t wrapper = start_in_slot(slot, {WRAPPER_PATH}, false);
    if (wrapper < 0) return r;

    pid_t task = 0;
    PROC_SAMPLE last, first_with_task, last_with_task;
    bool seen_task = false, task_ended = false;
    double give_up_at = monotonic_seconds() + task_seconds + 60;
    while (monotonic_seconds() < give_up_at) {
        PROC_SAMPLE s;
        if (!sample_process(wrapper, s)) break;  // exited: the previous sample was its last
        last = s;
        if (task == 0) {
            std::string text;
            if (read_text((slot / "task_pid.txt").string(), text)) task = (pid_t)atol(text.c_str());
        }
        if (task && !task_ended) {
            if (process_running(task)) {
                if (!seen_task) first_with_task = s;
                seen_task = true;
                last_with_task = s;
            } else if (seen_task) {
                task_ended = true;
            }
        }
        usleep(100000);
    }
    if (process_running(wrapper)) kill(wrapper, SIGKILL);  // hung: the run fails
    int wstatus = 0;
    struct rusage usage;
    if (wait4(wrapper, &wstatus, 0, &usage) != wrapper || !seen_task) return r;
    r.exit_status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    r.task_seconds = last_with_task.at - first_with_task.at;
    r.cpu_to_task = first_with_task.cpu;
    r.cpu_polling = last_with_task.cpu - first_with_task.cpu;
    r.cpu_total = last.cpu;
    r.cpu_after_task = last.cpu - last_with_task.cpu;
    r.wait4_cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
                  (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
    r.child_cpu = last.child_cpu;
    r.tick_cpu = last.tick_cpu;
    r.hwm_kb = last.hwm_kb;
    r.rss_kb = last.rss_kb;
    r.wait4_maxrss_kb = usage.ru_maxrss;
    r.threads = last.threads;
    r.ok = task_ended && r.task_seconds > 0 && r.exit_status == 0;
    return r;
}

// --- 2. start to the task's first instruction --------------------------

// Starts one run and waits for the stamp; the milliseconds from the exec of
// the started program to the task's first instruction, or -1.
double one_launch(bool through_wrapper) {
    fs::path slot;
    pid_t pid;
    if (through_wrapper) {
        slot = new_slot("stamp_task", std::string("--stamp ") + STAMP_FILE);
        write_text(slot / "stamp_task", "<soft_link>" + bench.self_path + "</soft_link>\n");
        pid = start_in_slot(slot, {WRAPPER_PATH}, false);
    } else {
        slot = bench.base / ("slot" + std::to_string(bench.slot_count++));
        fs::create_directories(slot);
        pid = start_in_slot(slot, {bench.self_path, "--stamp", STAMP_FILE}, true);
    }
    if (pid < 0) return -1;
    double stamp = 0, give_up_at = monotonic_seconds() + 10;
    bool got = false;
    while (!(got = read_stamp(slot / STAMP_FILE, stamp)) && monotonic_seconds() < give_up_at) usleep(500);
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

void print_launch_row(const char* name, const LAUNCH_RESULT& r) {
    if (r.ms.empty()) {
        printf("  %-26s no run succeeded\n", name);
        return;
    }
    printf("  %-26s median %7.3f ms   min %7.3f   p90 %7.3f   max %7.3f   (%zu runs, %d failed; warm-up %.3f)\n",
           name, median_of(r.ms), quantile_of(r.ms, 0.0), quantile_of(r.ms, 0.9), quantile_of(r.ms, 1.0),
           r.ms.size(), r.failed, r.first_ms);
}

bool parse_settings(int argc, char** argv, SETTINGS& s) {
    for (int i = 1; i < argc; i++) {
        if (i + 1 >= argc) return false;
        if (strcmp(argv[i], "--task-seconds") == 0)
            s.task_seconds = atof(argv[++i]);
        else if (strcmp(argv[i], "--launches") == 0)
            s.launches = atoi(argv[++i]);
        else if (strcmp(argv[i], "--sleepers") == 0)
            s.sleepers = atoi(argv[++i]);
        else
            return false;
    }
    return s.task_seconds >= 3 && s.launches >= 1 && s.sleepers >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    // First, before anything else of this program: the launch runs' task.
    struct timespec entered;
    clock_gettime(CLOCK_MONOTONIC, &entered);
    if (argc == 3 && strcmp(argv[1], "--stamp") == 0) return write_stamp(argv[2], entered);

    SETTINGS settings;
    if (!parse_settings(argc, argv, settings)) {
        fprintf(stderr, "usage: %s [--task-seconds S (>= 3)] [--launches N] [--sleepers N]\n", argv[0]);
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
    std::string loadavg;
    read_text("/proc/loadavg", loadavg);

    printf("wrapper overhead: %s\n", WRAPPER_PATH);
    printf("host: %d processes (%d before the %zu sleepers), %ld CPUs, load %s", host_processes, before,
           bench.sleepers.size(), sysconf(_SC_NPROCESSORS_ONLN), loadavg.c_str());

    LAUNCH_RESULT wrapped = measure_launches(settings.launches, true);
    LAUNCH_RESULT direct = measure_launches(settings.launches, false);
    printf("\nstart to the task's first instruction (CLOCK_MONOTONIC, exec to main):\n");
    print_launch_row("through the wrapper", wrapped);
    print_launch_row("started directly", direct);
    if (!wrapped.ms.empty() && !direct.ms.empty())
        printf("  %-26s %7.3f ms (difference of the medians)\n", "the wrapper's share", median_of(wrapped.ms) - median_of(direct.ms));
    bool launch_ok = !wrapped.ms.empty() && median_of(wrapped.ms) < 20.0;
    printf("  goal < 20 ms median: %s\n", launch_ok ? "met" : "MISSED");
    fflush(stdout);

    printf("\nCPU and memory over a task that sleeps %.0f s (one run):\n", settings.task_seconds);
    fflush(stdout);
    CPU_RESULT cpu = measure_cpu(settings.task_seconds);
    bool cpu_ok = false, rss_ok = false;
    if (!cpu.ok) {
        printf("  the run failed (exit status %d); see %s in %s\n", cpu.exit_status, WRAPPER_LOG,
               bench.base.c_str());
    } else {
        double per_second = cpu.cpu_polling / cpu.task_seconds;
        double fixed = cpu.cpu_to_task + cpu.cpu_after_task;
        double per_hour = fixed + per_second * 3600.0;
        double naive = cpu.cpu_total / cpu.task_seconds * 3600.0;
        printf("  exit status %d; task seen running %.1f s; %d thread(s) at the end\n", cpu.exit_status,
               cpu.task_seconds, cpu.threads);
        printf("  %-40s %10.6f s\n", "own CPU: start-up until the task ran", cpu.cpu_to_task);
        printf("  %-40s %10.6f s   (%.3f ms per second)\n", "own CPU: while the task ran", cpu.cpu_polling,
               per_second * 1000.0);
        printf("  %-40s %10.6f s\n", "own CPU: task end, finish step", cpu.cpu_after_task);
        printf("  %-40s %10.6f s\n", "own CPU: total (thread run times)", cpu.cpu_total);
        printf("  %-40s %10.3f s   (clock ticks; reaped task: %.3f s)\n", "cross-check: /proc stat utime+stime",
               cpu.tick_cpu, cpu.child_cpu);
        printf("  %-40s %10.6f s   (includes the reaped task and the exit)\n", "cross-check: wait4 rusage",
               cpu.wait4_cpu);
        printf("  %-40s %10.3f s   (start-up and finish once + %.3f s/s x 3600)\n", "CPU s per hour of task time",
               per_hour, per_second);
        printf("  %-40s %10.3f s   (total / task time x 3600, start-up charged every minute)\n",
               "  pessimistic", naive);
        printf("  %-40s %10.2f MiB (VmRSS at the end %.2f MiB; wait4 ru_maxrss %.2f MiB)\n", "peak RSS (VmHWM)",
               (double)cpu.hwm_kb / 1024.0, (double)cpu.rss_kb / 1024.0, (double)cpu.wait4_maxrss_kb / 1024.0);
        cpu_ok = per_hour <= 2.0;
        rss_ok = cpu.hwm_kb <= 8 * 1024;
        printf("  goal <= 2 CPU s per hour: %s; goal <= 8 MiB peak RSS: %s\n", cpu_ok ? "met" : "MISSED",
               rss_ok ? "met" : "MISSED");
    }

    stop_sleepers();
    reap_strays();
    if (cpu.ok) {
        std::error_code ec;
        fs::remove_all(bench.base, ec);
    }
    return launch_ok && cpu_ok && rss_ok ? 0 : 1;
}

// What the timer's wakes cost and buy, on Linux, each beside its peer in
// the same run:
//   1. the wrapper's CPU per task-hour over a task that sleeps, standalone
//      and under slotctl (whose client rings), and beside a client that
//      does not ring (the 100 ms tick), against a bare loop that sleeps a
//      second at a time and one that sleeps 100 ms at a time: threads of
//      this program that do nothing else. Goal: standalone and under
//      slotctl at most twice the bare 1-second loop plus 0.1 s (the driver's
//      poll and the timer each wake about once a second);
//   2. "<suspend/>" -> the task stopped and "<quit/>" -> the wrapper's exit,
//      with this program as the client, over a segment with a bell (each
//      request rung) and over one without. Goal: with a bell at most 5 ms
//      median; without, as before, at most 0.15 s median and 0.25 s max;
//   3. a one-task job of /bin/true run by slotctl, start to end, beside the
//      same job run by the wrapper alone. Goal: under 1 s median.
// CPU is the run time of the wrapper's own threads (/proc/PID/task/*/
// schedstat), sampled every 100 ms: start-up and the finish counted once,
// the CPU per second while the task ran times 3600. Requests go out after
// a random pause of 0.2 to 1.2 s; states are looked at every 0.2 ms.
//
// Usage: bench_timer_wakes_posix [--task-seconds S] [--runs R] [--requests N] [--jobs N]
// Exit status 0 when every goal is met, 1 when one is missed or a run failed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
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
const char* const SLOTCTL_PATH = NOXTA_BIN_DIR "/slotctl";
const char* const TEST_CHILD_PATH = NOXTA_BIN_DIR "/test_child";

struct SETTINGS {
    double task_seconds = 60;
    int runs = 3;
    int requests = 40;
    int jobs = 10;
};

fs::path base;
int slot_count = 0;

// The segment's name for the slot made last: this run's and that slot's.
std::string comm_obj_name_of_last_slot() {
    return "bench_wakes_" + std::to_string(getpid()) + "_" + std::to_string(slot_count);
}

// The times a thread has slept and woken, from its status file.
long voluntary_switches(const std::string& task_dir) {
    std::string text = bench_read_text(task_dir + "/status");
    size_t at = text.find("voluntary_ctxt_switches:");
    return at == std::string::npos ? 0 : atol(text.c_str() + at + strlen("voluntary_ctxt_switches:"));
}

// Seconds of run time of every thread of pid, and of its main thread (the
// wrapper's driver; the others are its timer), with the wakes of the
// others; -1 when it is gone.
double threads_cpu(pid_t pid, double& main_thread, long& other_wakes) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    double ns = 0, main_ns = 0;
    other_wakes = 0;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        std::string task = dir + "/" + e->d_name;
        double t = atof(bench_read_text(task + "/schedstat").c_str());
        ns += t;
        if (atol(e->d_name) == (long)pid) {
            main_ns = t;
        } else {
            other_wakes += voluntary_switches(task);
        }
    }
    closedir(d);
    main_thread = main_ns * 1e-9;
    return ns * 1e-9;
}

fs::path new_slot(const std::string& job) {
    fs::path slot = base / ("slot" + std::to_string(slot_count++));
    fs::create_directories(slot);
    std::error_code ec;
    fs::copy_file(TEST_CHILD_PATH, slot / "test_child", ec);
    bench_write_text(slot / "job.xml", job);
    return slot;
}

std::string sleeping_job(double seconds) {
    char words[128];
    snprintf(words, sizeof words, "pidfile task.pid sleep %g", seconds);
    return std::string("<job_desc><task><application>test_child</application><command_line>") + words +
           "</command_line></task></job_desc>\n";
}

// Starts argv in slot, its output to a log there (or /dev/null).
pid_t start_in(const fs::path& slot, const std::vector<std::string>& args, bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    int out = quiet ? open("/dev/null", O_WRONLY) : open((slot / "bench_log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (chdir(slot.c_str()) != 0 || out < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execve(argv[0], argv.data(), environ);
    _exit(127);
}

// --- 1. CPU per task-hour ------------------------------------------------

enum MODE { STANDALONE, UNDER_SLOTCTL, CLIENT_WITHOUT_BELL };
const char* const MODE_NAMES[] = {"standalone", "under slotctl (rings)", "beside a client that does not ring"};

struct CPU_RUN {
    MODE mode;
    fs::path slot;
    BENCH_SLOT_CLIENT client;
    pid_t started = -1;  // the wrapper, or slotctl
    pid_t wrapper = 0;
    pid_t task = 0;
    double first_at = 0, first_cpu = 0, last_at = 0, last_cpu = 0, final_cpu = 0;
    double first_main = 0, last_main = 0;  // of them, the driver's thread
    long first_wakes = 0, last_wakes = 0;   // the timer's
    bool task_seen = false, task_ended = false, gone = false;
    int exit_status = -1;

    void sample() {
        if (gone) return;
        if (!task) task = (pid_t)atol(bench_read_text(slot / "task.pid").c_str());
        if (task && !wrapper) {
            pid_t parent = 0;
            if (bench_process_state(task, &parent)) wrapper = parent;
        }
        if (!wrapper) return;
        double main_cpu = 0;
        long wakes = 0;
        double cpu = threads_cpu(wrapper, main_cpu, wakes);
        if (cpu < 0 || !bench_process_running(wrapper)) {
            gone = true;
            task_ended = task_ended || task_seen;
            return;
        }
        final_cpu = cpu;
        if (task_ended) return;
        if (bench_process_running(task)) {
            if (!task_seen) {
                first_at = bench_now();
                first_cpu = cpu;
                first_main = main_cpu;
                first_wakes = wakes;
                client.drop_name();
            }
            task_seen = true;
            last_at = bench_now();
            last_cpu = cpu;
            last_main = main_cpu;
            last_wakes = wakes;
        } else if (task_seen) {
            task_ended = true;
        }
    }
    // Start-up and finish once, the rest per second times 3600; -1 when the
    // run failed.
    double per_hour() const {
        double seconds = last_at - first_at;
        if (!task_seen || seconds <= 0 || exit_status != 0) return -1;
        return first_cpu + (final_cpu - last_cpu) + (last_cpu - first_cpu) / seconds * 3600.0;
    }
    // The start-up (until the task was first seen) and the finish (after it
    // was last seen), each counted once.
    double start_and_finish() const { return first_cpu + (final_cpu - last_cpu); }
    // While the task ran, per hour: the driver's thread, and the timer's.
    double driver_per_hour() const { return (last_main - first_main) / (last_at - first_at) * 3600.0; }
    double timer_wakes_per_second() const { return (double)(last_wakes - first_wakes) / (last_at - first_at); }
    double timer_per_hour() const {
        return ((last_cpu - first_cpu) - (last_main - first_main)) / (last_at - first_at) * 3600.0;
    }
};

// A thread that only sleeps, period seconds at a time.
struct BARE_LOOP {
    double period;
    std::atomic<bool> stop{false};
    std::atomic<long> tid{0};
    std::thread thread;
    double started_at = 0, started_cpu = 0;

    explicit BARE_LOOP(double p) : period(p) {}
    double cpu() const {
        return atof(bench_read_text("/proc/self/task/" + std::to_string(tid.load()) + "/schedstat").c_str()) * 1e-9;
    }
    void start() {
        thread = std::thread([this] {
            tid = syscall(SYS_gettid);
            while (!stop) bench_pause(period);
        });
        while (tid == 0) bench_pause(0.001);
        started_at = bench_now();
        started_cpu = cpu();
    }
    // CPU seconds per hour since start; the thread is stopped.
    double finish() {
        double per_hour = (cpu() - started_cpu) / (bench_now() - started_at) * 3600.0;
        stop = true;
        thread.join();
        return per_hour;
    }
};

struct CPU_FIGURES {
    std::vector<double> per_hour[3];
    std::vector<double> driver_per_hour[3], timer_per_hour[3], timer_wakes[3], start_and_finish[3];
    std::vector<double> bare_second, bare_tick;
    int failed[3] = {0, 0, 0};
};

CPU_FIGURES measure_cpu(const SETTINGS& settings) {
    CPU_FIGURES f;
    std::vector<std::unique_ptr<CPU_RUN>> runs;
    std::vector<std::unique_ptr<BARE_LOOP>> loops;
    for (int i = 0; i < settings.runs; i++) {
        loops.emplace_back(new BARE_LOOP(1.0));
        loops.emplace_back(new BARE_LOOP(0.1));
    }
    for (auto& loop : loops) loop->start();
    for (int i = 0; i < settings.runs; i++) {
        for (MODE mode : {STANDALONE, UNDER_SLOTCTL, CLIENT_WITHOUT_BELL}) {
            std::unique_ptr<CPU_RUN> run(new CPU_RUN);
            run->mode = mode;
            run->slot = new_slot(sleeping_job(settings.task_seconds));
            if (mode == CLIENT_WITHOUT_BELL && !run->client.make(run->slot, comm_obj_name_of_last_slot(), false)) {
                fprintf(stderr, "cannot create the segment of %s\n", run->slot.c_str());
                continue;
            }
            if (mode == UNDER_SLOTCTL) {
                run->started = start_in(run->slot, {SLOTCTL_PATH, "run", run->slot.string()}, true);
            } else {
                run->started = start_in(run->slot, {WRAPPER_PATH});
            }
            runs.push_back(std::move(run));
        }
    }
    double give_up_at = bench_now() + settings.task_seconds + 60;
    for (int samples = 0;; samples++) {
        bool any = false;
        for (auto& run : runs) {
            run->sample();
            if (samples % 10 == 0) run->client.serve();
            any = any || !run->gone;
        }
        if (!any || bench_now() > give_up_at) break;
        bench_pause(0.1);
    }
    for (auto& run : runs) {
        if (bench_process_running(run->started)) kill(run->started, SIGKILL);
        int wstatus = 0;
        if (waitpid(run->started, &wstatus, 0) == run->started && WIFEXITED(wstatus)) {
            run->exit_status = WEXITSTATUS(wstatus);
        }
        double v = run->per_hour();
        if (v < 0) {
            f.failed[run->mode]++;
            fprintf(stderr, "  %s run in %s failed (exit status %d)\n", MODE_NAMES[run->mode], run->slot.c_str(),
                    run->exit_status);
        } else {
            f.per_hour[run->mode].push_back(v);
            f.driver_per_hour[run->mode].push_back(run->driver_per_hour());
            f.timer_per_hour[run->mode].push_back(run->timer_per_hour());
            f.timer_wakes[run->mode].push_back(run->timer_wakes_per_second());
            f.start_and_finish[run->mode].push_back(run->start_and_finish());
        }
    }
    for (size_t i = 0; i < loops.size(); i++) (i % 2 == 0 ? f.bare_second : f.bare_tick).push_back(loops[i]->finish());
    return f;
}

// --- 2. control latency ----------------------------------------------------

// One wrapper over a sleeping task, with this program as its client.
struct LINKED_WRAPPER {
    fs::path slot;
    BENCH_SLOT_CLIENT client;
    pid_t wrapper = -1;
    pid_t task = 0;

    bool start(bool with_bell) {
        slot = new_slot(sleeping_job(3600));
        if (!client.make(slot, comm_obj_name_of_last_slot(), with_bell)) return false;
        wrapper = start_in(slot, {WRAPPER_PATH});
        for (double give_up_at = bench_now() + 30; bench_now() < give_up_at; bench_pause(0.01)) {
            client.take_status();
            std::string text = bench_read_text(slot / "task.pid");
            if (!text.empty() && text.back() == '\n') {
                task = (pid_t)atol(text.c_str());
                client.drop_name();
                return true;
            }
        }
        return false;
    }
    void request(const char* message) {
        client.put(message);
    }
    bool request_taken() const { return !client.segment.shmem()->control.is_full(); }
    // Seconds until done(), looked at every 0.2 ms; -1 after 30 s.
    template <class F>
    double until(F done) {
        double t0 = bench_now();
        while (!done()) {
            if (bench_now() - t0 > 30) return -1;
            client.take_status();
            bench_pause(0.0002);
        }
        return bench_now() - t0;
    }
    void idle(double seconds) {
        double t0 = bench_now();
        until([&] { return bench_now() - t0 >= seconds; });
    }
    ~LINKED_WRAPPER() {
        if (wrapper > 0 && bench_process_running(wrapper)) kill(wrapper, SIGKILL);
        if (wrapper > 0) waitpid(wrapper, nullptr, 0);
        if (task > 0) kill(task, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
};

struct LATENCIES {
    std::vector<double> suspend, quit;
    std::vector<double> taken;  // the request off the control channel: the timer's part
    int failed = 0;
};

LATENCIES measure_latency(bool ringing, int requests, std::mt19937& rng) {
    std::uniform_real_distribution<double> phase(0.2, 1.2);
    LATENCIES l;
    {
        LINKED_WRAPPER w;
        if (!w.start(ringing)) {
            l.failed = requests;
        } else {
            for (int i = 0; i < requests; i++) {
                w.idle(phase(rng));
                double put_at = bench_now(), taken_at = -1;
                w.request("<suspend/>");
                double s = w.until([&] {
                    if (taken_at < 0 && w.request_taken()) taken_at = bench_now();
                    return bench_process_state(w.task) == 'T';
                });
                if (s < 0) {
                    l.failed++;
                } else {
                    l.suspend.push_back(s);
                }
                if (taken_at > 0) l.taken.push_back(taken_at - put_at);
                w.request("<resume/>");
                if (w.until([&] { return bench_process_state(w.task) != 'T'; }) < 0) break;
            }
        }
    }
    for (int i = 0; i < requests; i++) {
        LINKED_WRAPPER w;
        if (!w.start(ringing)) {
            l.failed++;
            continue;
        }
        w.idle(phase(rng));
        double put_at = bench_now(), taken_at = -1;
        w.request("<quit/>");
        double s = w.until([&] {
            if (taken_at < 0 && w.request_taken()) taken_at = bench_now();
            return waitpid(w.wrapper, nullptr, WNOHANG) == w.wrapper;
        });
        if (taken_at > 0) l.taken.push_back(taken_at - put_at);
        if (s < 0) {
            l.failed++;
        } else {
            l.quit.push_back(s);
            w.wrapper = -1;
        }
    }
    return l;
}

// --- 3. a job of /bin/true -------------------------------------------------

std::vector<double> time_true_jobs(int jobs, bool under_slotctl, int& failed) {
    std::vector<double> seconds;
    for (int i = 0; i < jobs; i++) {
        fs::path slot = new_slot("<job_desc><task><application>/bin/true</application></task></job_desc>\n");
        double t0 = bench_now();
        pid_t pid = under_slotctl ? start_in(slot, {SLOTCTL_PATH, "run", slot.string()}, true)
                                  : start_in(slot, {WRAPPER_PATH});
        int wstatus = 0;
        bool ok = waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 &&
                  fs::exists(slot / "noxta_finish_called");
        if (ok) {
            seconds.push_back(bench_now() - t0);
        } else {
            failed++;
        }
    }
    return seconds;
}

// --- report ----------------------------------------------------------------

std::string spread(const std::vector<double>& v, int decimals, const char* unit) {
    if (v.empty()) return "no run succeeded";
    return bench_spread_text(bench_spread(v), decimals) + unit;
}

double median(const std::vector<double>& v) { return v.empty() ? 1e9 : bench_spread(v).median; }

bool parse(int argc, char** argv, SETTINGS& s) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--task-seconds") == 0) {
            s.task_seconds = atof(argv[i + 1]);
        } else if (strcmp(argv[i], "--runs") == 0) {
            s.runs = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--requests") == 0) {
            s.requests = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--jobs") == 0) {
            s.jobs = atoi(argv[i + 1]);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && s.task_seconds >= 5 && s.runs >= 3 && s.requests >= 3 && s.jobs >= 3;
}

void add_cpu_rows(BENCH_TABLE& table, const CPU_FIGURES& f) {
    double bare = median(f.bare_second);
    char goal[64];
    snprintf(goal, sizeof goal, "<= 2 x bare + 0.1 = %.3f s", 2 * bare + 0.1);
    for (MODE mode : {STANDALONE, UNDER_SLOTCTL, CLIENT_WITHOUT_BELL}) {
        const std::vector<double>& v = f.per_hour[mode];
        std::vector<double> ratio;
        for (size_t i = 0; i < v.size() && i < f.bare_second.size(); i++) ratio.push_back(v[i] / f.bare_second[i]);
        bool has_goal = mode != CLIENT_WITHOUT_BELL;
        bool met = f.failed[mode] == 0 && median(v) <= 2 * bare + 0.1;
        table.add({std::string("wrapper CPU per task-hour, ") + MODE_NAMES[mode], "2", spread(v, 3, " s"),
                   "bare 1 s loop", spread(f.bare_second, 3, " s"), spread(ratio, 2, ""), has_goal ? goal : "",
                   has_goal ? (met ? "met" : "MISSED") : ""});
        std::vector<double> timer_ratio;
        const std::vector<double>& timer = f.timer_per_hour[mode];
        for (size_t i = 0; i < timer.size() && i < f.bare_second.size(); i++) {
            timer_ratio.push_back(timer[i] / f.bare_second[i]);
        }
        table.add({"  of it the timer thread, while the task ran", "1", spread(timer, 3, " s"), "bare 1 s loop",
                   spread(f.bare_second, 3, " s"), spread(timer_ratio, 2, ""), "", ""});
        table.add({"  the timer's wakes a second", "1", spread(f.timer_wakes[mode], 2, ""), "", "", "", "", ""});
        table.add({"  of it the driver's thread, while the task ran", "1", spread(f.driver_per_hour[mode], 3, " s"), "",
                   "", "", "", ""});
        table.add({"  of it the start-up and the finish, once", "2", spread(f.start_and_finish[mode], 3, " s"), "", "",
                   "", "", ""});
    }
    table.add({"  (a bare 100 ms loop, for the tick's price)", "1", spread(f.bare_tick, 3, " s"), "", "", "", "", ""});
}

void add_latency_rows(BENCH_TABLE& table, const char* kind, const LATENCIES& l, bool ringing) {
    const char* goal = ringing ? "<= 5 ms median" : "<= 0.15 s median, <= 0.25 s max";
    std::vector<double> taken_ms;
    for (double s : l.taken) taken_ms.push_back(s * 1000.0);
    table.add({std::string("the suspends and quits -> taken off the channel (the timer's part), ") + kind, "1",
               spread(taken_ms, 1, " ms"), "", "", "", "", ""});
    for (int which = 0; which < 2; which++) {
        const std::vector<double>& v = which == 0 ? l.suspend : l.quit;
        std::vector<double> ms;
        for (double s : v) ms.push_back(s * 1000.0);
        bool met = !v.empty() && l.failed == 0 &&
                   (ringing ? median(v) <= 0.005 : median(v) <= 0.15 && bench_spread(v).max <= 0.25);
        table.add({std::string(which == 0 ? "<suspend/> -> task stopped, " : "<quit/> -> wrapper's exit, ") + kind,
                   "1", spread(ms, 1, " ms"), "", "", "", goal, met ? "met" : "MISSED"});
    }
}

}  // namespace

int main(int argc, char** argv) {
    SETTINGS settings;
    if (!parse(argc, argv, settings)) {
        fprintf(stderr, "usage: %s [--task-seconds S (>= 5)] [--runs R (>= 3)] [--requests N (>= 3)] [--jobs N (>= 3)]\n",
                argv[0]);
        return 2;
    }
    // Tasks of wrappers killed here come back to this process, not to init.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    base = fs::temp_directory_path() / ("bench_timer_wakes." + std::to_string(getpid()));
    fs::create_directories(base);
    std::mt19937 rng(std::random_device{}());
    printf("timer wakes: %s; %s; load %s at the start\n", WRAPPER_PATH, bench_cpus_text(bench_cpus()).c_str(),
           bench_load_average().c_str());
    printf("CPU over a task of %.0f s, %d runs of each kind at once...\n", settings.task_seconds, settings.runs);
    fflush(stdout);
    CPU_FIGURES cpu = measure_cpu(settings);
    printf("control latency, %d requests of each kind...\n", settings.requests);
    fflush(stdout);
    LATENCIES rung = measure_latency(true, settings.requests, rng);
    LATENCIES unrung = measure_latency(false, settings.requests, rng);
    printf("a job of /bin/true, %d times each...\n", settings.jobs);
    fflush(stdout);
    int failed_jobs = 0, failed_alone = 0;
    std::vector<double> under_slotctl = time_true_jobs(settings.jobs, true, failed_jobs);
    std::vector<double> alone = time_true_jobs(settings.jobs, false, failed_alone);

    BENCH_TABLE table;
    add_cpu_rows(table, cpu);
    add_latency_rows(table, "a client that rings", rung, true);
    add_latency_rows(table, "a client that does not ring", unrung, false);
    std::vector<double> ratio;
    for (size_t i = 0; i < under_slotctl.size() && i < alone.size(); i++) ratio.push_back(under_slotctl[i] / alone[i]);
    table.add({"one-task job of /bin/true under slotctl, start to end", "1", spread(under_slotctl, 3, " s"),
               "the wrapper alone", spread(alone, 3, " s"), spread(ratio, 1, ""), "< 1 s median",
               failed_jobs == 0 && median(under_slotctl) < 1.0 ? "met" : "MISSED"});
    printf("\n");
    table.print();
    printf("  (load %s at the end; CPU per task-hour: start-up and finish once, plus the CPU per second while\n"
           "   the task ran x 3600; ratio: the wrapper's over the bare 1 s loop of the same run; bare loops are\n"
           "   threads of this program that only sleep; latency looked at every 0.2 ms)\n",
           bench_load_average().c_str());
    std::error_code ec;
    if (table.all_met) fs::remove_all(base, ec);
    return table.all_met ? 0 : 1;
}

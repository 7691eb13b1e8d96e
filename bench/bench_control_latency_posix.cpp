// How fast the wrapper acts on the client's requests, measured from the
// client's side on Linux:
//   1. from "<suspend/>" put on the control channel to the task's process
//      stopped (state T in /proc), over N suspensions of one running job
//      (each resumed before the next);
//   2. from "<quit/>" put on the control channel to the wrapper's exit, over
//      N wrappers, each started afresh.
// Each request goes out after a random pause of 0.2 to 1.2 s, so that it
// meets the timer's 100 ms tick and the driver's once-a-second poll at every
// phase. The client is this program: it creates the slot's segment, names
// itself as client_pid, and takes the status reports, looking every
// millisecond. Then the same with slotctl as the client, as a job author
// runs it: "slotctl run --at T suspend ..." (its own ticks, four a second),
// N / 2 suspensions of one job and N / 5 quits; the time runs from the
// moment slotctl's event log shows the request sent (read every
// millisecond) to the task stopped, or to the wrapper's end (its process a
// zombie or gone). Goal: median <= 0.15 s and maximum <= 0.25 s for all:
// the timer's tick takes the message, and the driver's wait wakes on the
// request it records.
//
// Usage: bench_control_latency_posix [--runs N]   (default 50)
// Exit status 0 when both goals are met, 1 otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "link/shmem.h"
#include "support/bench_slot_client.h"
#include "support/bench_support.h"

namespace fs = std::filesystem;

namespace {

const char* const WRAPPER_PATH = NOXTA_BIN_DIR "/wrapper";
const char* const TEST_CHILD_PATH = NOXTA_BIN_DIR "/test_child";
const char* const SLOTCTL_PATH = NOXTA_BIN_DIR "/slotctl";

// One slot with its segment and a wrapper running a sleeping task in it.
struct RUN {
    fs::path slot;
    BENCH_SLOT_CLIENT client;
    pid_t wrapper = -1;
    pid_t task = 0;

    bool start(const fs::path& base, int number) {
        slot = base / ("slot" + std::to_string(number));
        fs::create_directories(slot);
        std::error_code ec;
        fs::copy_file(TEST_CHILD_PATH, slot / "test_child", ec);
        if (ec) return false;
        std::string comm_obj_name = "bench_latency_" + std::to_string(getpid()) + "_" + std::to_string(number);
        if (!client.make(slot, comm_obj_name, false) ||
            !bench_write_text(slot / "job.xml", "<job_desc><task><application>test_child</application>"
                                                "<command_line>pidfile task.pid sleep 3600</command_line>"
                                                "</task></job_desc>\n"))
            return false;
        fflush(nullptr);
        wrapper = fork();
        if (wrapper < 0) return false;
        if (wrapper == 0) {
            int log = open((slot / "wrapper_stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir(slot.c_str()) != 0 || log < 0) _exit(126);
            dup2(log, 1);
            dup2(log, 2);
            execl(WRAPPER_PATH, WRAPPER_PATH, (char*)nullptr);
            _exit(127);
        }
        for (double give_up_at = bench_now() + 30; bench_now() < give_up_at;) {
            serve();
            std::string text = bench_read_text(slot / "task.pid");
            if (!text.empty() && text.back() == '\n') {
                task = (pid_t)atol(text.c_str());
                // The wrapper has attached before it started the task: the
                // name can go, so that a run cut short leaves no segment.
                client.drop_name();
                return true;
            }
            bench_pause(0.01);
        }
        return false;
    }
    // What a client does meanwhile: take the status reports.
    void serve() { client.take_status(); }
    void put(const char* request) { client.put(request); }
    // Seconds until done() holds, checked every millisecond; -1 after 30 s.
    template <class F>
    double until(F done) {
        double t0 = bench_now();
        while (!done()) {
            if (bench_now() - t0 > 30) return -1;
            serve();
            bench_pause(0.001);
        }
        return bench_now() - t0;
    }
    bool exited() { return waitpid(wrapper, nullptr, WNOHANG) == wrapper; }
    ~RUN() {
        if (wrapper > 0 && kill(wrapper, 0) == 0) {
            kill(wrapper, SIGKILL);
            waitpid(wrapper, nullptr, 0);
        }
        if (task > 0) kill(task, SIGKILL);
    }
};

struct FIGURES {
    std::vector<double> seconds;
    int failed = 0;
};

const double GOAL_MEDIAN = 0.15, GOAL_MAX = 0.25;

// A row of the table, and the details line with the 90th percentile.
void report(BENCH_TABLE& table, const char* what, const FIGURES& f) {
    char goal[64];
    snprintf(goal, sizeof goal, "<= %.2f s median, <= %.2f s max", GOAL_MEDIAN, GOAL_MAX);
    if (f.seconds.empty()) {
        table.add({what, "1", "no run succeeded", "", "", "", goal, "MISSED"});
        return;
    }
    std::vector<double> sorted = f.seconds;
    std::sort(sorted.begin(), sorted.end());
    BENCH_SPREAD spread = bench_spread(sorted);
    double p90 = sorted[(size_t)(0.9 * (double)(sorted.size() - 1) + 0.5)];
    printf("  %-40s min %.3f  median %.3f  p90 %.3f  max %.3f s  (%zu runs, %d failed)\n", what, spread.min,
           spread.median, p90, spread.max, sorted.size(), f.failed);
    bool met = spread.median <= GOAL_MEDIAN && spread.max <= GOAL_MAX && f.failed == 0;
    bool by_slotctl = strncmp(what, "slotctl", 7) == 0;
    table.add({what, "1", bench_spread_text(spread, 3) + " s",
               by_slotctl ? "client: slotctl run --at (4 ticks a second)" : "client: this program (1 ms polls)", "",
               "", goal, met ? "met" : "MISSED"});
}

// A slot run by slotctl with requests at given seconds, and what this
// program sees of it: the lines of slotctl's event log as they come.
struct SLOTCTL_RUN {
    fs::path slot, events;
    pid_t slotctl = -1;
    pid_t wrapper = 0, task = 0;
    size_t read_so_far = 0;
    std::string pending;

    bool start(const fs::path& base, const std::string& name, const std::vector<std::pair<double, const char*>>& at) {
        slot = base / name;
        events = base / (name + ".jsonl");
        fs::create_directories(slot);
        std::error_code ec;
        fs::copy_file(TEST_CHILD_PATH, slot / "test_child", ec);
        if (ec || !bench_write_text(slot / "job.xml", "<job_desc><task><application>test_child</application>"
                                                      "<command_line>pidfile task.pid sleep 3600</command_line>"
                                                      "</task></job_desc>\n"))
            return false;
        std::vector<std::string> args = {SLOTCTL_PATH, "run", "--events", events.string()};
        for (const auto& a : at) {
            char when[32];
            snprintf(when, sizeof when, "%.3f", a.first);
            args.insert(args.end(), {"--at", when, a.second});
        }
        args.push_back(slot.string());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        fflush(nullptr);
        slotctl = fork();
        if (slotctl < 0) return false;
        if (slotctl == 0) {
            int log = open((base / (name + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            if (log < 0 || in < 0) _exit(126);
            dup2(in, 0);
            dup2(log, 1);
            dup2(log, 2);
            execv(SLOTCTL_PATH, argv.data());
            _exit(127);
        }
        return true;
    }
    // The next whole line of the event log, or "".
    std::string next_line() {
        std::string text = bench_read_text(events);
        if (text.size() > read_so_far) {
            pending += text.substr(read_so_far);
            read_so_far = text.size();
        }
        size_t nl = pending.find('\n');
        if (nl == std::string::npos) return "";
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return line;
    }
    // Watches the log until it ends; on each request of kind sent, waits
    // for done(this) and records the seconds.
    template <class DONE>
    void watch(const char* request, FIGURES& figures, DONE done) {
        for (double give_up_at = bench_now() + 600; bench_now() < give_up_at;) {
            std::string line = next_line();
            if (line.empty()) {
                if (waitpid(slotctl, nullptr, WNOHANG) == slotctl) {
                    slotctl = -1;
                    return;
                }
                if (!task) task = (pid_t)atol(bench_read_text(slot / "task.pid").c_str());
                bench_pause(0.001);
                continue;
            }
            if (line.find("\"event\":\"start\"") != std::string::npos) {
                size_t at = line.find("\"pid\":");
                if (at != std::string::npos) wrapper = (pid_t)atol(line.c_str() + at + 6);
            }
            if (line.find("\"event\":\"sent\"") == std::string::npos || line.find(request) == std::string::npos)
                continue;
            double t0 = bench_now();
            while (!done(*this) && bench_now() - t0 < 30) bench_pause(0.001);
            if (done(*this)) figures.seconds.push_back(bench_now() - t0);
            else figures.failed++;
        }
    }
    ~SLOTCTL_RUN() {
        if (slotctl > 0) {
            kill(slotctl, SIGKILL);
            waitpid(slotctl, nullptr, 0);
        }
        if (task > 0) kill(task, SIGKILL);
    }
};

// The wrapper of a slotctl run has ended: a zombie until slotctl reaps it, or gone.
bool ended(pid_t pid) {
    char state = bench_process_state(pid);
    return pid > 0 && (state == 0 || state == 'Z');
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 50;
    if (argc == 3 && strcmp(argv[1], "--runs") == 0) runs = atoi(argv[2]);
    if (runs < 1 || (argc != 1 && argc != 3)) {
        fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
        return 2;
    }
    // Tasks of wrappers killed here come back to this process, not to init.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    fs::path base = fs::temp_directory_path() / ("bench_control_latency." + std::to_string(getpid()));
    fs::create_directories(base);
    std::mt19937 rng(std::random_device{}());
    std::uniform_real_distribution<double> phase(0.2, 1.2);
    printf("control latency from the client's side: %s, %d runs each; %s\n", WRAPPER_PATH, runs,
           bench_cpus_text(bench_cpus()).c_str());
    fflush(stdout);

    FIGURES suspend;
    {
        RUN run;
        if (!run.start(base, 0)) {
            printf("  the job did not start; see %s\n", base.c_str());
            return 1;
        }
        for (int i = 0; i < runs; i++) {
            double pause = phase(rng);
            run.until([&, t0 = bench_now()] { return bench_now() - t0 >= pause; });
            run.put("<suspend/>");
            double s = run.until([&] { return bench_process_state(run.task) == 'T'; });
            if (s < 0) {
                suspend.failed++;
            } else {
                suspend.seconds.push_back(s);
            }
            run.put("<resume/>");
            if (run.until([&] { return bench_process_state(run.task) != 'T'; }) < 0) break;
        }
    }
    FIGURES quit;
    for (int i = 0; i < runs; i++) {
        RUN run;
        if (!run.start(base, i + 1)) {
            quit.failed++;
            continue;
        }
        double pause = phase(rng);
        run.until([&, t0 = bench_now()] { return bench_now() - t0 >= pause; });
        run.put("<quit/>");
        double s = run.until([&] { return run.exited(); });
        if (s < 0) {
            quit.failed++;
        } else {
            quit.seconds.push_back(s);
            run.wrapper = -1;
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    // The same with slotctl as the client.
    FIGURES slotctl_suspend, slotctl_quit;
    {
        std::vector<std::pair<double, const char*>> at;
        double t = 1.0;
        for (int i = 0; i < std::max(1, runs / 2); i++) {
            t += phase(rng);
            at.push_back({t, "suspend"});
            t += 0.5;
            at.push_back({t, "resume"});
        }
        at.push_back({t + 0.5, "quit"});
        SLOTCTL_RUN run;
        if (run.start(base, "slotctl_suspend", at)) {
            run.watch("<suspend/>", slotctl_suspend, [](SLOTCTL_RUN& r) { return r.task > 0 && bench_process_state(r.task) == 'T'; });
        } else {
            slotctl_suspend.failed++;
        }
    }
    for (int i = 0; i < std::max(1, runs / 5); i++) {
        SLOTCTL_RUN run;
        if (!run.start(base, "slotctl_quit" + std::to_string(i), {{1.0 + phase(rng), "quit"}})) {
            slotctl_quit.failed++;
            continue;
        }
        run.watch("<quit/>", slotctl_quit, [](SLOTCTL_RUN& r) { return ended(r.wrapper); });
    }

    BENCH_TABLE table;
    report(table, "<suspend/> -> the task stopped", suspend);
    report(table, "<quit/> -> the wrapper's exit", quit);
    report(table, "slotctl: <suspend/> -> the task stopped", slotctl_suspend);
    report(table, "slotctl: <quit/> -> the wrapper's exit", slotctl_quit);
    printf("\n");
    table.print();
    std::error_code ec;
    if (table.all_met) fs::remove_all(base, ec);
    return table.all_met ? 0 : 1;
}

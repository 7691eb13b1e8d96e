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
// itself as client_pid, and takes the status reports. Goal: median <= 0.15 s
// and maximum <= 0.25 s for both: the timer's tick takes the message, and
// the driver's wait wakes on the request it records.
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
#include "support/bench_support.h"

namespace fs = std::filesystem;

namespace {

const char* const WRAPPER_PATH = NOXTA_BIN_DIR "/wrapper";
const char* const TEST_CHILD_PATH = NOXTA_BIN_DIR "/test_child";

double monotonic_seconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void sleep_seconds(double s) {
    struct timespec t = {(time_t)s, (long)((s - (double)(time_t)s) * 1e9)};
    while (nanosleep(&t, &t) != 0) {
    }
}

std::string read_text(const fs::path& path) {
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

bool write_text(const fs::path& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "we");
    if (!f) return false;
    fputs(text.c_str(), f);
    return fclose(f) == 0;
}

char process_state(pid_t pid) {
    std::string line = read_text("/proc/" + std::to_string(pid) + "/stat");
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// One slot with its segment and a wrapper running a sleeping task in it.
struct RUN {
    fs::path slot;
    std::string segment_name;
    SHMEM_SEGMENT segment;
    pid_t wrapper = -1;
    pid_t task = 0;

    bool start(const fs::path& base, int number) {
        slot = base / ("slot" + std::to_string(number));
        fs::create_directories(slot);
        std::error_code ec;
        fs::copy_file(TEST_CHILD_PATH, slot / "test_child", ec);
        if (ec) return false;
        std::string comm_obj_name = "bench_latency_" + std::to_string(getpid()) + "_" + std::to_string(number);
        segment_name = "shm_" + comm_obj_name;
        shmem_remove_segment(segment_name.c_str());
        if (!shmem_create_segment(segment_name.c_str(), CLIENT_SHMEM_SIZE, true, segment)) return false;
        if (!write_text(slot / "init_data.xml", "<app_init_data>\n<comm_obj_name>" + comm_obj_name +
                                                    "</comm_obj_name>\n<client_pid>" + std::to_string(getpid()) +
                                                    "</client_pid>\n</app_init_data>\n") ||
            !write_text(slot / "job.xml", "<job_desc><task><application>test_child</application>"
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
        for (double give_up_at = monotonic_seconds() + 30; monotonic_seconds() < give_up_at;) {
            serve();
            std::string text = read_text(slot / "task.pid");
            if (!text.empty() && text.back() == '\n') {
                task = (pid_t)atol(text.c_str());
                // The wrapper has attached before it started the task: the
                // name can go, so that a run cut short leaves no segment.
                drop_name();
                return true;
            }
            sleep_seconds(0.01);
        }
        return false;
    }
    // What a client does meanwhile: take the status reports.
    void serve() {
        char text[MESSAGE_BUFFER_SIZE];
        segment.shmem()->status.take(text);
    }
    void put(const char* request) {
        while (!segment.shmem()->control.put(request)) sleep_seconds(0.001);
    }
    // Seconds until done() holds, checked every millisecond; -1 after 30 s.
    template <class F>
    double until(F done) {
        double t0 = monotonic_seconds();
        while (!done()) {
            if (monotonic_seconds() - t0 > 30) return -1;
            serve();
            sleep_seconds(0.001);
        }
        return monotonic_seconds() - t0;
    }
    bool exited() { return waitpid(wrapper, nullptr, WNOHANG) == wrapper; }
    ~RUN() {
        if (wrapper > 0 && kill(wrapper, 0) == 0) {
            kill(wrapper, SIGKILL);
            waitpid(wrapper, nullptr, 0);
        }
        if (task > 0) kill(task, SIGKILL);
        shmem_detach_segment(segment);
        drop_name();
    }
    void drop_name() {
        if (!segment_name.empty()) shmem_remove_segment(segment_name.c_str());
        segment_name.clear();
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
    printf("  %-34s min %.3f  median %.3f  p90 %.3f  max %.3f s  (%zu runs, %d failed)\n", what, spread.min,
           spread.median, p90, spread.max, sorted.size(), f.failed);
    bool met = spread.median <= GOAL_MEDIAN && spread.max <= GOAL_MAX && f.failed == 0;
    table.add({what, "1", bench_spread_text(spread, 3) + " s", "", "", "", goal, met ? "met" : "MISSED"});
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
            run.until([&, t0 = monotonic_seconds()] { return monotonic_seconds() - t0 >= pause; });
            run.put("<suspend/>");
            double s = run.until([&] { return process_state(run.task) == 'T'; });
            if (s < 0) {
                suspend.failed++;
            } else {
                suspend.seconds.push_back(s);
            }
            run.put("<resume/>");
            if (run.until([&] { return process_state(run.task) != 'T'; }) < 0) break;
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
        run.until([&, t0 = monotonic_seconds()] { return monotonic_seconds() - t0 >= pause; });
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
    BENCH_TABLE table;
    report(table, "<suspend/> -> the task stopped", suspend);
    report(table, "<quit/> -> the wrapper's exit", quit);
    printf("\n");
    table.print();
    std::error_code ec;
    if (table.all_met) fs::remove_all(base, ec);
    return table.all_met ? 0 : 1;
}

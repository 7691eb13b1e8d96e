// slotctl's own cost on the host while it plays the client for a job of one
// task that sleeps (30 s by default): its CPU time as seconds per hour of
// run, and its peak resident memory. The goal: at most 2 CPU seconds an
// hour and 8 MiB, the wrapper's own goals.
//
// CPU is the run time of slotctl's own threads (/proc/PID/task/*/schedstat,
// nanoseconds) sampled every 100 ms; the wrapper and the task are other
// processes and not in it. Peak RSS is VmHWM of /proc/PID/status at the last
// sample. slotctl's output goes to /dev/null, so it prints plain lines.
//
// Usage: bench_slotctl_overhead_posix [--task-seconds S]
// Exit status 0 when the goals are met, 1 when one is missed or the run failed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const SLOTCTL_PATH = NOXTA_BIN_DIR "/slotctl";
const char* const TEST_CHILD_PATH = NOXTA_BIN_DIR "/test_child";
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
    fs::path slot = fs::temp_directory_path() / ("noxta_bench_slotctl_" + std::to_string(getpid()));
    fs::create_directories(slot);
    fs::copy_file(TEST_CHILD_PATH, slot / "test_child", fs::copy_options::overwrite_existing);
    FILE* job = fopen((slot / "job.xml").c_str(), "w");
    fprintf(job, "<job_desc><task><application>test_child</application><command_line>sleep %g</command_line>"
                 "</task></job_desc>\n", task_seconds);
    fclose(job);

    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execl(SLOTCTL_PATH, SLOTCTL_PATH, "run", slot.c_str(), (char*)nullptr);
        _exit(127);
    }
    double cpu = 0, peak = 0;
    int status = 0;
    for (;;) {
        double c = thread_seconds(pid);
        double p = peak_mib(pid);
        if (c >= 0) cpu = c;
        if (p >= 0) peak = p;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        usleep(100 * 1000);
    }
    std::error_code ec;
    fs::remove_all(slot, ec);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "slotctl run did not finish the job (status 0x%x)\n", status);
        return 1;
    }
    double per_hour = cpu * 3600 / task_seconds;
    printf("slotctl, a job of one %.0f s task: CPU %.4f s (%.2f s per hour; goal %.1f), peak RSS %.1f MiB (goal %.0f)\n",
           task_seconds, cpu, per_hour, GOAL_CPU_PER_HOUR, peak, GOAL_PEAK_MIB);
    return per_hour <= GOAL_CPU_PER_HOUR && peak <= GOAL_PEAK_MIB ? 0 : 1;
}

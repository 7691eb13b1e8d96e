/*
 * Measures child processes and reads the state of the machine through POSIX calls and /proc.
 * bench_run spawns a child, waits for it with wait4 and turns its resource usage into figures,
 * which bench_spread can condense over several runs. The /proc readers parse the text that
 * bench_read_text returns, where a file that cannot be opened looks the same as an empty one.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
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

#include "zip/zip_threads.h"

extern char** environ;

namespace fs = std::filesystem;

double bench_now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void bench_pause(double seconds) {
    // The negated test also turns away NaN, which a plain "seconds <= 0" would let through.
    if (!(seconds > 0)) return;
    struct timespec t = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    // nanosleep writes the time still left back into t, so a sleep resumed after a signal lasts
    // only for the remainder.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

bool bench_read_file(const std::string& path, std::string& out) {
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return true;
}

std::string bench_read_text(const std::string& path) {
    std::string out;
    bench_read_file(path, out);
    return out;
}

bool bench_write_text(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "we");
    if (!f) return false;
    fputs(text.c_str(), f);
    // fclose flushes the buffered text, so a write error such as a full disk may show up only
    // here.
    return fclose(f) == 0;
}

bool bench_write_init_data(const std::string& path, const std::string& comm_obj_name) {
    return bench_write_text(path, "<app_init_data>\n<comm_obj_name>" + comm_obj_name + "</comm_obj_name>\n<client_pid>" +
                                      std::to_string(getpid()) + "</client_pid>\n</app_init_data>\n");
}

std::string bench_load_average() {
    std::string text = bench_read_text("/proc/loadavg");
    // The nested finds reach the third space: "0.52 0.61 0.70 1/234 567" is cut at index 14, which
    // leaves the three averages.
    size_t cut = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
    return cut == std::string::npos ? text : text.substr(0, cut);
}

char bench_process_state(int pid, int* parent) {
    std::string line = bench_read_text("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or a ')', so only the last
    // ')' surely ends it. In "7 (a) b) S 1" the state is two characters after it and the parent's
    // id four.
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return 0;
    if (parent) *parent = atoi(line.c_str() + close + 4);
    return line[close + 2];
}

bool bench_process_running(int pid) {
    char state = bench_process_state(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

BENCH_CHILD_RESULT bench_run(const std::vector<std::string>& argv, const std::string& stdout_path) {
    BENCH_CHILD_RESULT r;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.empty() ? "/dev/null" : stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Writes out this process's own buffered output first, so that it comes before whatever the
    // child prints.
    fflush(nullptr);
    pid_t pid;
    double start = bench_now();
    // posix_spawnp returns the error number, hence strerror(err) below and not errno.
    int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        fprintf(stderr, "cannot start %s: %s\n", args[0], strerror(err));
        return r;
    }
    int wstatus = 0;
    struct rusage usage;
    if (wait4(pid, &wstatus, 0, &usage) != pid) return r;
    r.wall = bench_now() - start;
    r.cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
            (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
    // Linux gives ru_maxrss in units of 1024 bytes: 250000 becomes 256.0 MB.
    r.max_rss_mb = (double)usage.ru_maxrss * 1024.0 / 1e6;
    // A child killed by signal 9 gives -9, which cannot be mistaken for an exit status, as those
    // run from 0 to 255.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    r.ok = r.status == 0;
    if (!r.ok) fprintf(stderr, "%s ended with status %d\n", args[0], r.status);
    return r;
}

bool bench_have_program(const char* name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        // For the last entry end becomes the size, so start then passes it and the loop ends:
        // "/a:/b" has size 5, and start becomes 6.
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

BENCH_SPREAD bench_spread(std::vector<double> values) {
    BENCH_SPREAD s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    s.min = values.front();
    s.max = values.back();
    // With an even count the two middle values are averaged: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

std::string bench_spread_text(const BENCH_SPREAD& s, int decimals) {
    char text[128];
    snprintf(text, sizeof text, "%.*f/%.*f/%.*f", decimals, s.min, decimals, s.median, decimals, s.max);
    return text;
}

BENCH_CPUS bench_cpus() {
    BENCH_CPUS c;
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    for (int i = 0; i < CPU_SETSIZE; i++) {
        if (!CPU_ISSET(i, &set)) continue;
        // j runs to the end of a block of neighbouring CPUs, so 0, 1, 2, 3 and 8 become "0-3,8".
        int j = i;
        while (j + 1 < CPU_SETSIZE && CPU_ISSET(j + 1, &set)) j++;
        if (!c.list.empty()) c.list += ",";
        c.list += std::to_string(i);
        if (j > i) c.list += "-" + std::to_string(j);
        i = j;
    }
    c.count = zip_affinity_cpus();
    c.quota = zip_cgroup_cpu_limit("");
    c.usable = zip_usable_cpus();
    c.online = (int)sysconf(_SC_NPROCESSORS_ONLN);
    return c;
}

std::string bench_cpus_text(const BENCH_CPUS& c) {
    char text[256];
    snprintf(text, sizeof text, "CPUs available: %d of %d (affinity %s; cgroup quota %s)", c.usable, c.online,
             c.list.c_str(), c.quota ? std::to_string(c.quota).c_str() : "none");
    return text;
}

std::string bench_cpus_short(const BENCH_CPUS& c) {
    return std::to_string(c.usable) + " of " + std::to_string(c.online) + " (" + c.list + ")";
}

std::string bench_self_path() {
    return fs::canonical("/proc/self/exe").string();
}

std::string bench_scratch(const char* tag) {
    fs::path dir = fs::temp_directory_path() / (std::string("noxta_") + tag + "." + std::to_string(getpid()));
    // The name holds only the tag and the process id, so a directory left under a reused id is
    // emptied here, and so is that of an earlier call with the same tag.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

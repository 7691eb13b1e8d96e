// What the benchmarks share: peers started directly (posix_spawn, never a
// shell), their wall time, CPU time and peak memory from wait4, runs
// summarised as min/median/max, the CPUs the run may use, the clock and a
// pause, whole-file reads and writes, a client's init_data.xml, and what
// /proc tells of a process and the load. Linux only: the benchmarks run
// natively.
#pragma once

#include <string>
#include <vector>

// One finished child process.
struct BENCH_CHILD_RESULT {
    bool ok = false;         // started, and exited with status 0
    int status = -1;         // exit status, or -signal
    double wall = 0;         // seconds from posix_spawn to its end
    double cpu = 0;          // user + system seconds, its children included
    double max_rss_mb = 0;   // peak resident set (ru_maxrss), MB of 10^6 bytes
};

// Runs argv (argv[0] a path, or a name looked up in PATH) with standard
// input from /dev/null, standard output to stdout_path (or /dev/null when
// empty) and standard error inherited, and waits for it.
BENCH_CHILD_RESULT bench_run(const std::vector<std::string>& argv, const std::string& stdout_path = "");

// True when a program of that name is on PATH.
bool bench_have_program(const char* name);

// min, median and max of values (at least one).
struct BENCH_SPREAD {
    double min = 0, median = 0, max = 0;
};
BENCH_SPREAD bench_spread(std::vector<double> values);

// "0.812/0.830/0.851" with the given number of decimals.
std::string bench_spread_text(const BENCH_SPREAD& s, int decimals);

// The CPUs this process may run on: the affinity mask as a list
// ("0-3,8"), its count, and the cgroup quota in whole CPUs (0 for none).
struct BENCH_CPUS {
    std::string list;
    int count = 0;
    int quota = 0;
    int usable = 0;     // what the ZIP engine may use: the smaller of the two
    int online = 0;     // CPUs of the machine
};
BENCH_CPUS bench_cpus();
// One line: "CPUs available: 4 of 15 (affinity 0-3; cgroup quota none)".
std::string bench_cpus_text(const BENCH_CPUS& cpus);

// Seconds of CLOCK_MONOTONIC.
double bench_now();

// Sleeps for seconds, to the nanosecond (finer than noxta_sleep_for's whole
// milliseconds), resuming after a signal until they have passed; returns at
// once for 0 or less.
void bench_pause(double seconds);

// The whole of a file into out; false, with out unchanged, when it cannot
// be opened.
bool bench_read_file(const std::string& path, std::string& out);
// The whole of a file, or "" when it cannot be opened.
std::string bench_read_text(const std::string& path);
// Makes text the whole of a file (opened close-on-exec); false on failure.
bool bench_write_text(const std::string& path, const std::string& text);

// Writes the init_data.xml at path that a client writes into a slot: the
// segment's comm_obj_name and this process as the client; false on failure.
bool bench_write_init_data(const std::string& path, const std::string& comm_obj_name);

// The 1, 5 and 15 minute load averages of /proc/loadavg ("0.52 0.61 0.70").
std::string bench_load_average();

// The state letter of /proc/PID/stat ('R', 'S', 'T', 'Z', ...) and, when
// parent is given, its parent's id; 0 when the process is gone.
char bench_process_state(int pid, int* parent = nullptr);
// True while the process exists and is neither a zombie nor dead.
bool bench_process_running(int pid);

// The path of this executable.
std::string bench_self_path();

// A fresh scratch directory below the temp directory, named after tag.
std::string bench_scratch(const char* tag);

// One line of a result table: a figure, the threads it ran on, its value
// and its peer's (min/median/max over the runs), their ratio and the goal.
struct BENCH_ROW {
    std::string figure;
    std::string threads;
    std::string value;
    std::string peer;
    std::string peer_value;
    std::string ratio;
    std::string goal;
    std::string verdict;  // "met", "MISSED" or "" when there is no goal
};

// "4 of 15 (0-3)": the CPUs this process may use, for a table's column.
std::string bench_cpus_short(const BENCH_CPUS& cpus);

// Rows printed as one aligned table, the header first; every row shows the
// CPUs it ran on (cpus, or this process's when empty).
struct BENCH_TABLE {
    std::vector<BENCH_ROW> rows;
    bool all_met = true;
    std::string cpus;

    // Adds a row; a verdict of "MISSED" clears all_met.
    void add(const BENCH_ROW& row);
    void print() const;
};

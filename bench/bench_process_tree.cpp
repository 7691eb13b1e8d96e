// Process-tree costs on a busy host: one snapshot of the system's process
// list against procps' `ps -e -o pid,ppid,times` doing the same listing
// (started directly, no shell; the ratio of the two in each of 5
// repetitions, reported as min/median/max with the CPUs available). ps
// does more than the listing: it starts as a process, loads its libraries
// and formats and writes a line a process; `ps --version` (its start, no
// listing) is timed beside it, and the snapshot is compared with ps's time
// less that too. Then
// tree_cpu_seconds of a 50-process tree, the wrapper's CPU sample. About 500
// extra processes run meanwhile: this program started again as idle
// children; they are killed at the end. One thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/own_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "common/wait.h"
#include "support/bench_support.h"

namespace {

const int EXTRA_PROCESSES = 500;
const int TREE_CHILDREN = 7, TREE_GRANDCHILDREN = 6;  // 1 + 7 + 7 * 6 = 50 processes
std::string own_path;

struct BENCH_STATE {
    std::vector<CHILD_PROCESS> children;
    uint32_t tree_root = 0;
} bench;

void start_self(const std::vector<std::string>& args) {
    std::vector<std::string> argv(1, own_path);
    argv.insert(argv.end(), args.begin(), args.end());
    CHILD_PROCESS child;
    if (child.start(argv)) bench.children.push_back(child);
}

size_t descendant_count() {
    std::vector<uint32_t> out;
    list_descendants((uint32_t)current_process_id(), out);
    return out.size();
}

bool start_processes() {
    become_child_subreaper();  // so that every one of them can be reaped here
    for (int i = 0; i < EXTRA_PROCESSES; i++) start_self({"--idle-child"});
    start_self({"--tree", std::to_string(TREE_CHILDREN), std::to_string(TREE_GRANDCHILDREN)});
    bench.tree_root = bench.children.back().pid;
    size_t expected = EXTRA_PROCESSES + 1 + TREE_CHILDREN * (1 + TREE_GRANDCHILDREN);
    return wait_until(deadline_in(60), [&] { return descendant_count() >= expected; }, 0.05);
}

void stop_processes() {
    terminate_descendants();
    for (CHILD_PROCESS& child : bench.children) {
        int status;
        child.wait(10, status);
        child.release();
    }
    noxta_sleep_for(0.2);
    reap_orphan_zombies({});
}

void BM_snapshot_against_ps(benchmark::State& state) {
    double snapshot_seconds = 0, ps_seconds = 0, ps_start_seconds = 0;
    size_t processes = 0;
    for (auto _ : state) {
        double t0 = bench_now();
        PROCESS_TABLE table;
        snapshot_processes(table);
        double t1 = bench_now();
        BENCH_CHILD_RESULT ps = bench_run({"ps", "-e", "-o", "pid,ppid,times"});
        BENCH_CHILD_RESULT start = bench_run({"ps", "--version"});
        if (!ps.ok || !start.ok) {
            state.SkipWithError("ps -e -o pid,ppid,times failed");
            return;
        }
        processes = table.size();
        snapshot_seconds += t1 - t0;
        ps_seconds += ps.wall;
        ps_start_seconds += start.wall;
    }
    double n = (double)state.iterations();
    state.counters["processes"] = (double)processes;
    state.counters["snapshot_ms"] = snapshot_seconds / n * 1e3;
    state.counters["ps_ms"] = ps_seconds / n * 1e3;
    state.counters["ps_start_ms"] = ps_start_seconds / n * 1e3;
    state.counters["snapshot_per_ps"] = snapshot_seconds / ps_seconds;
    // Against the listing alone: ps less its start (0 when the start took
    // as long as the whole, the noise of a busy host).
    double listing = ps_seconds - ps_start_seconds;
    state.counters["snapshot_per_ps_listing"] = listing > 0 ? snapshot_seconds / listing : 0;
    state.counters["threads"] = 1;
    state.counters["cpus"] = bench_cpus().usable;
}

double min_of(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double max_of(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

BENCHMARK(BM_snapshot_against_ps)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of)
    ->ReportAggregatesOnly(true);

void BM_snapshot(benchmark::State& state) {
    for (auto _ : state) {
        PROCESS_TABLE table;
        snapshot_processes(table);
        benchmark::DoNotOptimize(table.size());
    }
}
BENCHMARK(BM_snapshot)->Unit(benchmark::kMillisecond);

// The whole of the wrapper's CPU sample: a fresh snapshot and the walk.
void BM_tree_cpu_seconds_50(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) seconds = tree_cpu_seconds(bench.tree_root);
    std::vector<uint32_t> out;
    list_descendants(bench.tree_root, out);
    state.counters["tree_cpu_s"] = seconds;
    state.counters["processes_in_tree"] = (double)out.size() + 1;
}
BENCHMARK(BM_tree_cpu_seconds_50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "--idle-child") == 0) {
        noxta_sleep_for(600);
        return 0;
    }
    own_path = argv[0];
    // --tree A B: A children, each with B idle children of its own.
    if (argc >= 4 && strcmp(argv[1], "--tree") == 0) {
        for (int i = 0; i < atoi(argv[2]); i++) start_self({"--tree", argv[3], "0"});
        noxta_sleep_for(600);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (!start_processes()) {
        fprintf(stderr, "bench_process_tree: could not start the processes\n");
        stop_processes();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    stop_processes();
    benchmark::Shutdown();
    return 0;
}

// What the client's part costs on the host: one tick of CLIENT_SLOT (taken
// ten times a second by slotctl) with nothing waiting and with a status
// message to take and parse, and one rendering of the live line. The CPU
// share of slotctl is about ten ticks and one rendering a second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/client_slot.h"
#include "slotctl/live_line.h"
#include "client/slot_init_data.h"

namespace {

// A slot record with a segment of its own and no wrapper.
struct BENCH_SLOT {
    CLIENT_SLOT slot;
    bool ok = false;
    BENCH_SLOT() {
        char comm[64];
        make_comm_obj_name(comm, sizeof(comm));
        ok = shmem_segment_name(comm, slot.segment_name) &&
             shmem_create_segment(slot.segment_name, CLIENT_SHMEM_SIZE, true, slot.segment);
    }
};

const char* const STATUS =
    "<current_cpu_time>1.250000e+01</current_cpu_time>\n<checkpoint_cpu_time>1.000000e+01</checkpoint_cpu_time>\n"
    "<fraction_done>2.500000e-01</fraction_done>\n";

void BM_TickNothingWaiting(benchmark::State& state) {
    BENCH_SLOT b;
    if (!b.ok) state.SkipWithError("no segment");
    b.slot.heartbeats = false;
    std::vector<CHANNEL_MESSAGE> passed;
    for (auto _ : state) {
        b.slot.tick(1.0, passed);
        benchmark::DoNotOptimize(passed.data());
    }
}

void BM_TickTakingAStatus(benchmark::State& state) {
    BENCH_SLOT b;
    if (!b.ok) state.SkipWithError("no segment");
    b.slot.heartbeats = false;
    std::vector<CHANNEL_MESSAGE> passed;
    for (auto _ : state) {
        b.slot.segment.shmem()->status.put(STATUS);
        passed.clear();
        b.slot.tick(1.0, passed);
        if (passed.size() != 1) state.SkipWithError("status not taken");
    }
}

void BM_LiveLine(benchmark::State& state) {
    RUN_VIEW v;
    v.state = RUN_RUNNING;
    v.fraction_done = 0.425;
    v.cpu_time = 12;
    v.checkpoint_cpu_time = 10;
    v.elapsed = 31;
    char out[1024];
    for (auto _ : state) {
        size_t n = render_live_line(v, 120, true, out, sizeof(out));
        benchmark::DoNotOptimize(n);
    }
}

}  // namespace

BENCHMARK(BM_TickNothingWaiting);
BENCHMARK(BM_TickTakingAStatus);
BENCHMARK(BM_LiveLine);
BENCHMARK_MAIN();

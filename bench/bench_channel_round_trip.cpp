// A message's round trip through two channels of a real segment between two
// processes, both spinning: this process puts on the control channel and
// spins on the status channel; tests/apps/channel_peer (the other process)
// spins on the control channel and puts each message back on the status
// channel. The time per iteration is one round trip (two one-way trips),
// in nanoseconds. The channel operations make no system call, so on a host
// with two free processors this is the cost of the flag hand-over and the
// copies, and the cache-line transfers between the two processors.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/child_process.h"
#include "common/own_process.h"
#include "common/process.h"
#include "link/shmem.h"

namespace {

struct PEER {
    std::string name;
    SHMEM_SEGMENT segment;
    CHILD_PROCESS child;

    bool start() {
        name = "shm_bench_round_trip_" + std::to_string(current_process_id());
        shmem_remove_segment(name.c_str());
        if (!shmem_create_segment(name.c_str(), CLIENT_SHMEM_SIZE, true, segment)) return false;
        return child.start({std::string(NOXTA_BIN_DIR) + "/channel_peer", name, "echo", "0"});
    }
    ~PEER() {
        if (child.pid) {
            terminate_pids({child.pid});
            int status;
            child.wait(10, status);
            child.release();
        }
        shmem_detach_segment(segment);
        shmem_remove_segment(name.c_str());
    }
};

void round_trip(benchmark::State& state, const std::string& text) {
    PEER peer;
    if (!peer.start()) {
        state.SkipWithError("cannot create the segment or start channel_peer");
        return;
    }
    CLIENT_SHMEM* shm = peer.segment.shmem();
    char out[MESSAGE_BUFFER_SIZE];
    // The first trip waits for the peer to start and attach.
    shm->control.put(text.c_str());
    while (!shm->status.take(out)) {
    }
    for (auto _ : state) {
        shm->control.put(text.c_str());
        while (!shm->status.take(out)) {
        }
        benchmark::DoNotOptimize(out);
    }
}

void BM_RoundTripHeartbeat(benchmark::State& state) { round_trip(state, "<heartbeat/>"); }
// A status report of the wrapper's size.
void BM_RoundTripStatus(benchmark::State& state) {
    round_trip(state,
               "<current_cpu_time>1.234560e+02</current_cpu_time>\n"
               "<checkpoint_cpu_time>1.000000e+02</checkpoint_cpu_time>\n"
               "<fraction_done>5.000000e-01</fraction_done>\n");
}
void BM_RoundTripFullChannel(benchmark::State& state) { round_trip(state, std::string(MESSAGE_TEXT_MAX, 'x')); }

}  // namespace

BENCHMARK(BM_RoundTripHeartbeat)->UseRealTime()->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RoundTripStatus)->UseRealTime()->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RoundTripFullChannel)->UseRealTime()->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();

// The runtime's state set up as start-up leaves it, but over a segment in
// this process's memory and with a CPU source the test drives, so that the
// timer's tick and the status operations can be called step by step.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/process.h"
#include "common/wake_event.h"
#include "runtime/runtime_platform.h"
#include "runtime/runtime_state_private.h"
#include "link/shmem.h"
#include "runtime/timer.h"
#include "tests/test_support.h"

struct FAKE_CPU {
    static double seconds;
    static bool fails;
    static int read(double& out) {
        if (fails) return -1;
        out = seconds;
        return 0;
    }
};
inline double FAKE_CPU::seconds = 0;
inline bool FAKE_CPU::fails = false;

struct RuntimeTest : ::testing::Test {
    CLIENT_SHMEM shm;

    void SetUp() override {
        runtime_state.reset();
        shm.clear();
        runtime_state.shmem = &shm;
        // The wrapper's options.
        runtime_state.options.is_main_program = 1;
        runtime_state.options.watch_heartbeat = 1;
        runtime_state.options.handle_control_messages = 1;
        static RUNTIME_MUTEX mutex = runtime_mutex_create();
        runtime_state.mutex = mutex;
        runtime_state.init_data.fraction_done_start = 0;
        runtime_state.init_data.fraction_done_end = 1.0;
        runtime_state.heartbeat_deadline = 300;
        runtime_state.checkpoint_countdown = 300;
        FAKE_CPU::seconds = 0;
        FAKE_CPU::fails = false;
        runtime_state.process_cpu = FAKE_CPU::read;
        runtime_state.timer_thread_id = current_thread_id();
        // Start-up opens it once for the process; a test starts with it
        // not raised.
        if (!runtime_state.request_event.is_open()) {
            ASSERT_TRUE(runtime_state.request_event.open());
        }
        request_event_raised();
    }
    void TearDown() override {
        runtime_state.reset();
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; i++) timer_handler();
    }
    // True when the request event was raised since the last look, which
    // takes it.
    static bool request_event_raised() {
        return wait_for_end_or_wake(PLATFORM_INVALID_HANDLE, runtime_state.request_event, 0) == WAKE_EVENT_RAISED;
    }
    // The waiting message of a channel, or "" (the channel is then empty).
    static std::string take(MESSAGE_CHANNEL& channel) {
        char out[MESSAGE_BUFFER_SIZE];
        return channel.take(out) ? std::string(out) : std::string();
    }
};

// A thread that counts while it runs, to stand for an application thread
// the runtime suspends and resumes.
struct COUNTING_THREAD {
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    RUNTIME_THREAD thread;
    std::thread worker;

    COUNTING_THREAD() {
        worker = std::thread([this] {
            thread = runtime_current_thread();
            ready = true;
            while (!stop) {
                count++;
                noxta_sleep_for(0.001);
            }
        });
        test_support::wait_for([this] { return ready.load(); }, 60, 0.001);
    }
    ~COUNTING_THREAD() {
        stop = true;
        worker.join();
    }
    // True once the count moves (within 20 s, for a busy machine).
    bool runs() {
        long before = count;
        return test_support::wait_for([&] { return count != before; }, 20);
    }
    // True once the count stands still for half a second (within 30 s),
    // when a suspension has taken hold.
    bool stands_still() {
        return test_support::stands_still([this] { return count.load(); }, 0.5);
    }
};

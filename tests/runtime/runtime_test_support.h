// A runtime of the test's own, set up as start-up leaves it with the
// wrapper's options, but over a segment in this process's memory and with
// a CPU source the test drives, so that the timer's tick and the status
// operations can be called step by step. Each test (each case of a table)
// constructs a fresh one: that is its start from scratch.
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
#include "runtime/timer_private.h"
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

struct TEST_RUNTIME {
    CLIENT_SHMEM shm;
    RUNTIME rt;
    TIMER_STATE timer{rt};

    TEST_RUNTIME() {
        shm.clear();
        rt.config.shmem = &shm;
        // The wrapper's options.
        rt.config.options.is_main_program = 1;
        rt.config.options.watch_heartbeat = 1;
        rt.config.options.handle_control_messages = 1;
        // One mutex serves every test runtime of the process.
        static RUNTIME_MUTEX mutex = runtime_mutex_create();
        rt.mutex = mutex;
        rt.config.init_data.fraction_done_start = 0;
        rt.config.init_data.fraction_done_end = 1.0;
        rt.shared.checkpoint_countdown = rt.checkpoint_period();
        FAKE_CPU::seconds = 0;
        FAKE_CPU::fails = false;
        rt.config.process_cpu = FAKE_CPU::read;
        rt.shared.timer_thread_id = current_thread_id();
        EXPECT_TRUE(rt.request_event.open());
        EXPECT_TRUE(rt.alarm.open(rt.config.segment));
    }
    ~TEST_RUNTIME() {
        rt.alarm.close();
        rt.request_event.close();
    }

    // Over a real segment instead (attached as start-up attaches, so with
    // its bell when it has one), which stays attached while this is used.
    void use_segment(const SHMEM_SEGMENT& attached) {
        rt.config.segment = attached;
        rt.config.shmem = attached.shmem();
        rt.alarm.close();
        EXPECT_TRUE(rt.alarm.open(rt.config.segment));
    }
    // As start-up leaves a runtime without a client.
    void go_standalone() {
        rt.config.standalone = true;
        rt.config.shmem = nullptr;
        rt.config.options.watch_heartbeat = 0;
    }

    // n ticks over the runtime's channels (none in standalone mode).
    void tick(int n = 1) {
        for (int i = 0; i < n; i++) timer_tick(timer, rt.config.shmem);
    }
    RUNTIME_STATUS status() const {
        RUNTIME_STATUS s;
        rt.read_status(s);
        return s;
    }
    // True when the request event was raised since the last look, which
    // takes it.
    bool request_event_raised() const {
        return wait_for_end_or_wake(PLATFORM_INVALID_HANDLE, rt.request_event, 0) == WAKE_EVENT_RAISED;
    }
    // The waiting message of a channel, or "" (the channel is then empty).
    static std::string take(MESSAGE_CHANNEL& channel) {
        char out[MESSAGE_BUFFER_SIZE];
        return channel.take(out) ? std::string(out) : std::string();
    }
};

struct RuntimeTest : ::testing::Test, TEST_RUNTIME {};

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

// The client's side of a slot for the whole-program tests, played by the
// client library: CLIENT_SLOT writes init_data.xml, creates the segment and
// starts the wrapper, and a thread of the test ticks it every 2 ms, so that
// every status report is taken (and kept with the time it came) and
// heartbeats go out when asked.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/client_slot.h"
#include "common/own_process.h"
#include "common/process.h"
#include "tests/e2e/wrapper_slot.h"

struct TAKEN_REPORT {
    double at;  // monotonic_seconds when it was taken
    std::string text;
};

struct SLOT_CLIENT {
    WRAPPER_SLOT& slot;
    std::mutex mutex;  // guards client and reports between the test and the pump
    CLIENT_SLOT client;
    std::vector<TAKEN_REPORT> reports;
    std::atomic<bool> stop{false};
    std::thread pump;

    // The wrapper will watch client_pid (this process unless another is
    // given; 0 makes it watch the heartbeats, which go out only once asked
    // for with send_heartbeats).
    explicit SLOT_CLIENT(WRAPPER_SLOT& s, int client_pid = current_process_id()) : slot(s) {
        client.dir = slot.dir.path.string();
        client.settings.client_pid = client_pid;
        client.heartbeats = false;
    }
    // The pump stops; a wrapper still running is killed and the segment removed.
    ~SLOT_CLIENT() {
        stop = true;
        if (pump.joinable()) pump.join();
    }

    void send_heartbeats(bool on) {
        std::lock_guard<std::mutex> lock(mutex);
        client.heartbeats = on;
    }

    // Starts the wrapper (or another program of the build, by name) in the
    // slot through the library, with the words of args.
    bool start(const std::vector<std::string>& args = {}, const char* program = "wrapper") {
        std::string error;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!client.start(test_support::bin_path(program), args, slot.log_path, error)) {
                ADD_FAILURE() << error;
                return false;
            }
        }
        if (!pump.joinable()) pump = std::thread([this] { serve(); });
        return true;
    }
    // True with the exit status once the wrapper has ended within timeout seconds.
    bool wait(double timeout, int& status) {
        return test_support::wait_for(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                WRAPPER_END end;
                if (!client.poll_end(end)) return false;
                status = end.exit_code;
                return true;
            },
            timeout, 0.005);
    }
    // Returns once the wrapper has ended (wait or run_to_end has seen it)
    // and the pump has taken every message it put: its status and
    // trickle-up channels are empty, and what came is in taken_reports.
    // False if that has not come within timeout seconds.
    bool drain(double timeout = 30) {
        return test_support::wait_for(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                if (client.process.running) return false;
                if (!client.segment.attached()) return true;
                const CLIENT_SHMEM& shmem = *client.segment.shmem();
                return !shmem.status.is_full() && !shmem.trickle_up.is_full();
            },
            timeout, 0.002);
    }
    // Runs the wrapper to its end: its exit status, -9998 when it could not
    // start, -9999 when it did not end within timeout seconds.
    int run_to_end(const std::vector<std::string>& args = {}, double timeout = 120) {
        if (!start(args)) return -9998;
        int status;
        return wait(timeout, status) ? status : -9999;
    }
    uint32_t pid() {
        std::lock_guard<std::mutex> lock(mutex);
        return client.process.pid;
    }

    // Puts text on the control channel once the wrapper has taken the last
    // message; false if it has not within 30 seconds.
    bool send(const char* text) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            client.queue_control(text);
        }
        return test_support::wait_for(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return client.control_queue.empty();
            },
            30);
    }
    // True once the wrapper has taken what is on the control channel.
    bool control_taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return client.segment.attached() && !client.segment.shmem()->control.is_full();
    }
    std::string segment_name() {
        std::lock_guard<std::mutex> lock(mutex);
        return client.segment_name;
    }
    std::vector<TAKEN_REPORT> taken_reports() {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }

  private:
    void serve() {
        std::vector<CHANNEL_MESSAGE> passed;
        while (!stop) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                passed.clear();
                client.tick(client_clock_seconds(), passed);
                for (const CHANNEL_MESSAGE& m : passed) {
                    if (!m.sent && std::string(m.channel) == "status") {
                        reports.push_back(TAKEN_REPORT{monotonic_seconds(), m.text});
                    }
                }
            }
            noxta_sleep_for(0.002);
        }
    }
};

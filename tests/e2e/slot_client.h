// The client's side of a slot for the whole-program tests: the segment,
// created by the test, init_data.xml naming it, and a small client loop on
// a thread of the test that takes every status report (with the time it
// came) and, if asked, sends a heartbeat every second.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/own_process.h"
#include "common/process.h"
#include "tests/e2e/wrapper_slot.h"
#include "tests/test_segment.h"

struct STATUS_REPORT {
    double at;  // wall-clock seconds when it was taken
    std::string text;
};

struct SLOT_CLIENT {
    TEST_SEGMENT segment;
    std::atomic<bool> stop{false};
    std::atomic<bool> heartbeats{false};
    std::mutex reports_mutex;
    std::vector<STATUS_REPORT> reports;
    std::thread loop;

    // Writes the slot's init_data.xml: comm_obj_name, client_pid (this
    // process unless another is given; 0 makes the wrapper watch the
    // heartbeat) and the extra elements given. Starts the client loop.
    explicit SLOT_CLIENT(const WRAPPER_SLOT& slot, const std::string& extra_init_data = "",
                         int client_pid = current_process_id()) {
        slot.write("init_data.xml", "<app_init_data>\n<comm_obj_name>" + segment.comm_obj_name +
                                        "</comm_obj_name>\n<client_pid>" + std::to_string(client_pid) +
                                        "</client_pid>\n" + extra_init_data + "</app_init_data>\n");
        loop = std::thread([this] { serve(); });
    }
    ~SLOT_CLIENT() {
        stop = true;
        loop.join();
    }
    CLIENT_SHMEM* shm() const { return segment.shm(); }

    // Puts text on the control channel once the wrapper has taken the last
    // message; false if it has not within 30 seconds.
    bool send(const char* text) {
        for (int i = 0; i < 3000; i++) {
            if (shm()->control.put(text)) return true;
            noxta_sleep_for(0.01);
        }
        return false;
    }
    std::vector<STATUS_REPORT> taken_reports() {
        std::lock_guard<std::mutex> lock(reports_mutex);
        return reports;
    }

  private:
    void serve() {
        double next_heartbeat = 0;
        char text[MESSAGE_BUFFER_SIZE];
        while (!stop) {
            double now = wall_clock_seconds();
            if (heartbeats && now >= next_heartbeat) {
                shm()->heartbeat.put("<heartbeat/>");
                next_heartbeat = now + 1.0;
            }
            if (shm()->status.take(text)) {
                std::lock_guard<std::mutex> lock(reports_mutex);
                reports.push_back(STATUS_REPORT{now, text});
            }
            noxta_sleep_for(0.002);
        }
    }
};

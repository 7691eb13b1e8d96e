// Helpers of the platform tests: the test_child program, waits for the files
// it writes, and raw file reads and writes (no line-end conversion).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "tests/test_support.h"

using test_support::TEMP_DIR;

inline std::string test_child_path() {
    return std::string(NOXTA_BIN_DIR) + "/test_child" + NOXTA_EXE_SUFFIX;
}

// Starts test_child with the given commands.
inline CHILD_PROCESS start_test_child(const std::vector<std::string>& commands) {
    std::vector<std::string> argv(1, test_child_path());
    argv.insert(argv.end(), commands.begin(), commands.end());
    CHILD_PROCESS child;
    EXPECT_TRUE(child.start(argv)) << "cannot start " << argv[0];
    return child;
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits up to timeout seconds for test_child's pid file; 0 if it never came.
inline uint32_t wait_for_pid_file(const std::string& path, double timeout = 20.0) {
    double give_up_at = wall_clock_seconds() + timeout;
    while (wall_clock_seconds() < give_up_at) {
        std::string text = read_text(path);
        if (!text.empty() && text.back() == '\n') return (uint32_t)std::stoul(text);
        noxta_sleep_for(0.01);
    }
    return 0;
}

// True while pid is in the system's process list and has not ended.
inline bool process_running(uint32_t pid) {
    PROCESS_TABLE table;
    snapshot_processes(table);
    auto found = table.find(pid);
    return found != table.end() && !found->second.exited;
}

// Waits until pid no longer runs; false if it still does after timeout.
inline bool wait_until_gone(uint32_t pid, double timeout = 10.0) {
    double give_up_at = wall_clock_seconds() + timeout;
    while (process_running(pid)) {
        if (wall_clock_seconds() > give_up_at) return false;
        noxta_sleep_for(0.02);
    }
    return true;
}

inline bool contains(const std::vector<uint32_t>& list, uint32_t pid) {
    for (uint32_t p : list)
        if (p == pid) return true;
    return false;
}

// Children started here are killed at the end, whatever the test did.
struct CHILDREN_TEST : ::testing::Test {
    TEMP_DIR dir;
    std::deque<CHILD_PROCESS> children;  // references stay valid as it grows
    CHILD_PROCESS& start(const std::vector<std::string>& commands) {
        children.push_back(start_test_child(commands));
        return children.back();
    }
    void TearDown() override {
        terminate_descendants();
        for (CHILD_PROCESS& child : children) {
            if (child.pid) terminate_pids({child.pid});
            int status;
            child.wait(10, status);
            child.release();
        }
        reap_orphan_zombies({});
    }
};


// The helpers every test suite shares: a fresh temporary directory per test,
// file reads and writes, waits for a condition, the test_child program and
// the processes it starts, and the log lines of the system.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.h"
#include "common/process.h"
#include "common/process_tree.h"
#include "common/wait.h"

namespace test_support {

namespace fs = std::filesystem;

// A directory of its own under root (the system's temporary directory
// unless given), removed with everything in it when the test ends.
struct TEMP_DIR {
    fs::path path;

    explicit TEMP_DIR(const fs::path& root = fs::temp_directory_path()) {
        std::random_device rd;
        for (int attempt = 0; attempt < 100; attempt++) {
            fs::path p = root / ("noxta_test_" + std::to_string(rd()));
            std::error_code ec;
            if (fs::create_directories(p, ec)) {
                path = p;
                return;
            }
        }
        ADD_FAILURE() << "cannot create a temporary directory in " << root.string();
    }
    ~TEMP_DIR() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TEMP_DIR(const TEMP_DIR&) = delete;
    TEMP_DIR& operator=(const TEMP_DIR&) = delete;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// Makes dir the current directory for the life of the record.
struct CURRENT_DIR {
    fs::path saved;
    explicit CURRENT_DIR(const fs::path& dir) : saved(fs::current_path()) { fs::current_path(dir); }
    ~CURRENT_DIR() { fs::current_path(saved); }
};

// Writes the bytes of text to path, making the directories on the way.
inline void write_file(const std::string& path, const std::string& text) {
    fs::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// True when something is at path (a dangling link too).
inline bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The bytes of a file; "" when it cannot be read. Windows refuses to open a
// file for the moment another process renames a file over it (a sharing
// violation, as the wrapper does with its checkpoint): while the file is
// there the open is tried again, for up to ten seconds.
inline std::string read_file(const std::string& path) {
    std::string text;
    wait_until(
        deadline_in(10),
        [&] {
            std::ifstream in(path, std::ios::binary);
            if (!in.is_open()) return !file_exists(path);
            std::stringstream ss;
            ss << in.rdbuf();
            text = ss.str();
            return true;
        },
        0.01);
    return text;
}

// A text file as the C library of the platform wrote it, with the carriage
// returns of Windows line ends dropped.
inline std::string read_text(const std::string& path) {
    std::string text = read_file(path);
    std::string out;
    for (char c : text) {
        if (c != '\r') out.push_back(c);
    }
    return out;
}

// How many entries a directory holds, -1 when it cannot be read. On Linux
// entry_count("/proc/self/fd") counts this process's open descriptors (the
// one that reads them among them) and entry_count("/proc/self/task") its
// threads.
inline int entry_count(const std::string& dir) {
    std::error_code ec;
    int n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) n++;
    return ec ? -1 : n;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A new, empty temporary file opened for reading and writing. Unlike
// tmpfile(), whose names can collide between processes under Wine, each
// name is random; the files are removed when the test process ends.
inline FILE* open_temp_file() {
    struct REGISTRY {
        std::vector<fs::path> paths;
        ~REGISTRY() {
            std::error_code ec;
            for (const fs::path& p : paths) fs::remove(p, ec);
        }
    };
    static REGISTRY registry;
    static std::mt19937_64 rng(std::random_device{}());
    fs::path p = fs::temp_directory_path() / ("noxta_tmp_" + std::to_string(rng()));
    FILE* f = fopen(p.string().c_str(), "w+b");
    if (f) registry.paths.push_back(p);
    return f;
}

// A temporary FILE holding text, positioned at its start.
inline FILE* file_with(const std::string& text) {
    FILE* f = open_temp_file();
    if (!f) return nullptr;
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
    return f;
}

// Path of a program built beside the tests (test apps, the wrapper).
inline std::string bin_path(const std::string& name) {
    return std::string(NOXTA_BIN_DIR) + "/" + name + NOXTA_EXE_SUFFIX;
}

// A pause that is the test's own pacing (a task that must run a while, a
// window in which nothing may happen); a wait for a condition is wait_for.
inline void sleep_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds((long long)(seconds * 1000)));
}

// Looks at condition every period seconds until it holds (true) or timeout
// seconds have passed on the steady clock (false; wait_until). The time is
// generous: a busy machine is not a failure.
template <class CONDITION>
bool wait_for(CONDITION condition, double timeout = 60, double period = 0.01) {
    return wait_until(deadline_in(timeout), condition, period);
}

// True once value() (a count, a CPU time) has grown by no more than
// tolerance over the last window seconds, looked at ten times a window;
// false if it has not within 30 s. For what a suspension stops: the wait
// lets the suspension take hold, the window is the test's measurement.
template <class VALUE>
bool stands_still(VALUE value, double window, double tolerance = 0) {
    auto from = value();
    double since = monotonic_seconds();
    return wait_for(
        [&] {
            auto now_value = value();
            double now = monotonic_seconds();
            if ((double)(now_value - from) > tolerance) {
                from = now_value;
                since = now;
            }
            return now - since >= window;
        },
        30, window / 10);
}

// The process id that test_child's "pidfile" wrote to path (it writes the
// whole line at once); 0 if it never came.
inline uint32_t wait_for_pid_file(const std::string& path, double timeout = 60) {
    uint32_t pid = 0;
    wait_for(
        [&] {
            std::string text = read_file(path);
            if (text.empty() || text.back() != '\n') return false;
            pid = (uint32_t)std::stoul(text);
            return true;
        },
        timeout);
    return pid;
}

// Waits until pid no longer runs; false if it still does after timeout.
inline bool wait_until_ended(uint32_t pid, double timeout = 30) {
    return wait_for([&] { return !process_is_running(pid); }, timeout);
}

inline bool contains(const std::vector<uint32_t>& list, uint32_t pid) {
    for (uint32_t p : list)
        if (p == pid) return true;
    return false;
}

inline std::string test_child_path() { return bin_path("test_child"); }

// Starts test_child with the given commands.
inline CHILD_PROCESS start_test_child(const std::vector<std::string>& commands) {
    std::vector<std::string> argv(1, test_child_path());
    argv.insert(argv.end(), commands.begin(), commands.end());
    CHILD_PROCESS child;
    EXPECT_TRUE(child.start(argv)) << "cannot start " << argv[0];
    return child;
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

// The lines of a log without their time-stamp prefixes ("14:03:59 (4312): ").
inline std::vector<std::string> log_messages(const std::string& log) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(log)) {
        size_t colon = line.find("): ");
        lines.push_back(colon == std::string::npos ? line : line.substr(colon + 3));
    }
    return lines;
}

inline bool has_message(const std::string& log, const std::string& message) {
    for (const std::string& line : log_messages(log)) {
        if (line == message) return true;
    }
    return false;
}

}  // namespace test_support

// Helpers shared by the test suites: a fresh temporary directory per test,
// small file helpers, and running a program in a directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// A directory of its own under the system's temporary directory, removed
// with everything in it when the test ends.
struct TEMP_DIR {
    fs::path path;

    TEMP_DIR() {
        std::random_device rd;
        for (int attempt = 0; attempt < 100; attempt++) {
            fs::path p = fs::temp_directory_path() / ("noxta_test_" + std::to_string(rd()));
            std::error_code ec;
            if (fs::create_directory(p, ec)) {
                path = p;
                return;
            }
        }
        ADD_FAILURE() << "cannot create a temporary directory";
    }
    ~TEMP_DIR() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// Makes dir the current directory for the life of the record.
struct CURRENT_DIR {
    fs::path saved;
    explicit CURRENT_DIR(const fs::path& dir) : saved(fs::current_path()) { fs::current_path(dir); }
    ~CURRENT_DIR() { fs::current_path(saved); }
};

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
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

inline bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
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

inline void sleep_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds((long long)(seconds * 1000)));
}

}  // namespace test_support

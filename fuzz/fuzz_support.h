// Shared by the fuzz targets: a private sandbox directory that the process
// works in, writing an input into a file there, and a check that stops the
// fuzzer with a message (libFuzzer records the input as a crash).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_support {

namespace fs = std::filesystem;

// A fresh directory of the process's own under the temporary directory
// (each of libFuzzer's -jobs and -workers gets one), removed when the
// process ends normally. Made on the first call.
inline const fs::path& sandbox() {
    static fs::path dir;
    if (!dir.empty()) return dir;
    std::string pattern = (fs::temp_directory_path() / "noxta_fuzz_XXXXXX").string();
    if (!mkdtemp(&pattern[0])) {
        perror("fuzz: mkdtemp");
        abort();
    }
    dir = pattern;
    atexit([] {
        std::error_code ec;
        fs::remove_all(dir, ec);
    });
    return dir;
}

// The path of name inside the sandbox.
inline std::string in_sandbox(const char* name) { return (sandbox() / name).string(); }

// Makes the sandbox the current directory for one run, for readers of a
// fixed file name; libFuzzer's own relative paths work again afterwards.
struct IN_SANDBOX {
    fs::path saved = fs::current_path();
    IN_SANDBOX() { fs::current_path(sandbox()); }
    ~IN_SANDBOX() { fs::current_path(saved); }
};

// Writes the bytes into the file at path, replacing it.
inline void write_input(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror("fuzz: write_input");
        abort();
    }
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// A property the target checks: on failure the message goes to standard
// error and the process aborts, so that libFuzzer keeps the input.
inline void check(bool ok, const char* what, const std::string& detail = "") {
    if (ok) return;
    fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
    abort();
}

}  // namespace fuzz_support

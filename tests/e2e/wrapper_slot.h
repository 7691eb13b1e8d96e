// A slot directory with the wrapper run in it, as the tests of the whole
// program use it.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/slot_runner.h"
#include "tests/test_support.h"

struct WRAPPER_SLOT {
    test_support::TEMP_DIR dir;
    std::string log_path;  // the wrapper's standard error
    WRAPPER_RUN run;

    WRAPPER_SLOT() : log_path(dir.file("wrapper_log.txt")) {}
    ~WRAPPER_SLOT() { run.kill(); }

    std::string file(const std::string& name) const { return dir.file(name); }
    void write(const std::string& name, const std::string& text) const {
        test_support::write_file(file(name), text);
    }
    std::string read(const std::string& name) const { return test_support::read_text(file(name)); }
    bool exists(const std::string& name) const { return test_support::file_exists(file(name)); }
    std::string log() const { return test_support::read_file(log_path); }

    // Copies a program built beside the tests into the slot, under its name
    // with the platform's suffix; returns that name.
    std::string add_program(const std::string& name) const {
        std::string in_slot = name + NOXTA_EXE_SUFFIX;
        test_support::fs::copy_file(test_support::bin_path(name), file(in_slot),
                                    test_support::fs::copy_options::overwrite_existing);
        return in_slot;
    }

    bool start(const std::vector<std::string>& args = {}) {
        return run.start(test_support::bin_path("wrapper"), args, dir.path.string(), log_path);
    }
    // Runs the wrapper to its end; returns its exit status, or -9999 when it
    // did not end within the time.
    int run_to_end(const std::vector<std::string>& args = {}, double timeout = 60) {
        if (!start(args)) return -9998;
        int status;
        if (!run.wait(timeout, status)) return -9999;
        return status;
    }
};

// A task element of a job file, and a job file around task elements.
inline std::string task_xml(const std::string& program, const std::string& command_line,
                            const std::string& extra = "") {
    return "<task><application>" + program + "</application><command_line>" + command_line +
           "</command_line>" + extra + "</task>\n";
}

inline std::string job_xml(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<job_desc>\n" + body + "</job_desc>\n";
}

// The lines of a log without their time-stamp prefixes.
inline std::vector<std::string> log_messages(const std::string& log) {
    std::vector<std::string> lines;
    std::stringstream ss(log);
    std::string line;
    while (std::getline(ss, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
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

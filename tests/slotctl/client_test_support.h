// Slots for the tests of the client library and of slotctl: a temporary
// slot directory with programs copied in, and slotctl run as a child with
// its output in a file.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "client/wrapper_process.h"
#include "tests/test_support.h"

struct TEST_SLOT {
    test_support::TEMP_DIR dir;

    std::string path() const { return dir.path.string(); }
    std::string file(const std::string& name) const { return dir.file(name); }
    void write(const std::string& name, const std::string& text) const { test_support::write_file(file(name), text); }
    std::string read(const std::string& name) const { return test_support::read_text(file(name)); }
    bool exists(const std::string& name) const { return test_support::file_exists(file(name)); }

    // Copies a program built beside the tests into the slot; returns its name there.
    std::string add_program(const std::string& name) const {
        std::string in_slot = name + NOXTA_EXE_SUFFIX;
        test_support::fs::copy_file(test_support::bin_path(name), file(in_slot),
                                    test_support::fs::copy_options::overwrite_existing);
        return in_slot;
    }
    // Copies program in and writes a job.xml of one task, the program with
    // command_line; returns the program's name in the slot.
    std::string write_one_task_job(const std::string& program, const std::string& command_line) const;
};

inline std::string task_element(const std::string& program, const std::string& command_line,
                                const std::string& extra = "") {
    return "<task>\n<application>" + program + "</application>\n<command_line>" + command_line +
           "</command_line>\n" + extra + "</task>\n";
}

inline std::string job_file(const std::string& body) { return "<job_desc>\n" + body + "</job_desc>\n"; }

inline std::string TEST_SLOT::write_one_task_job(const std::string& program, const std::string& command_line) const {
    std::string in_slot = add_program(program);
    write("job.xml", job_file(task_element(in_slot, command_line)));
    return in_slot;
}

struct SLOTCTL_RESULT {
    bool ended = false;
    int exit_code = -1;
    std::string output;  // standard output and error together
};

// Runs slotctl with args in dir (output not a terminal) to its end, at most
// timeout seconds (then it is killed and ended is false).
inline SLOTCTL_RESULT run_slotctl(const std::vector<std::string>& args, const std::string& dir,
                                  double timeout = 120) {
    SLOTCTL_RESULT result;
    test_support::TEMP_DIR out_dir;
    std::string out = out_dir.file("slotctl_output.txt");
    WRAPPER_PROCESS p;
    std::string error;
    if (!p.start(test_support::bin_path("slotctl"), args, dir, out, error)) {
        result.output = error;
        return result;
    }
    WRAPPER_END end;
    result.ended = p.wait(timeout, end);
    if (!result.ended) {
        p.kill();
        p.wait(30, end);
    }
    result.exit_code = end.exit_code;
    result.output = test_support::read_text(out);
    return result;
}

// slotctl started as a child in dir, for a test that acts while it runs;
// its output (standard output and error) goes to a file of its own.
struct SLOTCTL_CHILD {
    test_support::TEMP_DIR out_dir;
    WRAPPER_PROCESS process;

    bool start(const std::vector<std::string>& args, const std::string& dir, std::string& error) {
        return process.start(test_support::bin_path("slotctl"), args, dir, out_dir.file("slotctl_output.txt"), error);
    }
    std::string output() const { return test_support::read_text(out_dir.file("slotctl_output.txt")); }
};

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) lines.push_back(line);
    return lines;
}

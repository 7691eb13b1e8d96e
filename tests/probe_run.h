// A test program of tests/apps/ run in a fresh directory of its own, which
// reports what it found as "name=value" lines of probe.txt there.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "tests/test_support.h"

struct PROBE_RUN {
    test_support::TEMP_DIR dir;
    std::map<std::string, std::string> values;  // of probe.txt
    int status = -1;                             // the program's exit status

    std::string file(const std::string& name) const { return dir.file(name); }
    void write(const std::string& name, const std::string& text) const { test_support::write_file(file(name), text); }
    bool exists(const std::string& name) const { return test_support::file_exists(file(name)); }
    std::string read(const std::string& name) const { return test_support::read_text(file(name)); }

    // Runs program with args in the directory; false if it could not start
    // or did not end within timeout seconds.
    bool run(const std::string& program, const std::vector<std::string>& args, double timeout = 60) {
        test_support::CURRENT_DIR here(dir.path);
        std::vector<std::string> argv = {test_support::bin_path(program)};
        argv.insert(argv.end(), args.begin(), args.end());
        CHILD_PROCESS child;
        if (!child.start(argv)) return false;
        bool ended = child.wait(timeout, status);
        child.release();
        if (!ended) return false;
        std::stringstream ss(read("probe.txt"));
        std::string line;
        while (std::getline(ss, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return true;
    }
};

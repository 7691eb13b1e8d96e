// The scheduling policy and nice value of a Linux thread, as /proc shows
// them, for the tests of the wrapper's and its tasks' idle priority.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

const int SCHED_IDLE_POLICY = 5;

struct THREAD_SCHED {
    int nice = 0;
    int policy = -1;
};

// Fields 19 (nice) and 41 (policy) of a thread's stat line.
inline bool read_thread_sched(int pid, int tid, THREAD_SCHED& out) {
    std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat";
    std::string line = test_support::read_file(path);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    // Fields from 3 on; index = field number - 1.
    std::istringstream in(line.substr(close + 2));
    std::vector<std::string> fields = {"", ""};
    std::string word;
    while (in >> word) fields.push_back(word);
    if (fields.size() < 41) return false;
    out.nice = atoi(fields[19 - 1].c_str());
    out.policy = atoi(fields[41 - 1].c_str());
    return true;
}

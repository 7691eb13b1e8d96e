// Helpers of the crash-report tests: running tests/apps/fault_app in a
// fresh directory and reading the report it leaves in stderr.txt.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/process.h"
#include "tests/test_support.h"

struct FAULT_RUN {
    bool ended = false;
    int status = 0;
    std::string report;  // stderr.txt, line ends as "\n"
};

// Runs fault_app with the given words after "--dir <dir>"; waits up to two
// minutes for it to end (a process that does not end is killed).
inline FAULT_RUN run_fault_app(const test_support::TEMP_DIR& dir,
                               const std::vector<std::string>& words) {
    std::vector<std::string> argv = {test_support::bin_path("fault_app"), "--dir",
                                     dir.path.string()};
    argv.insert(argv.end(), words.begin(), words.end());
    FAULT_RUN run;
    CHILD_PROCESS child;
    if (!child.start(argv)) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    run.ended = child.wait(120, run.status);
    if (!run.ended) {
        terminate_pids({child.pid});
        int ignored;
        child.wait(10, ignored);
    }
    child.release();
    run.report = test_support::read_text(dir.file("stderr.txt"));
    return run;
}

// True when each of the texts occurs in report, in this order.
inline ::testing::AssertionResult in_order(const std::string& report,
                                           const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& t : texts) {
        size_t found = report.find(t, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing (in this order): \"" << t << "\"\n"
                                                 << report;
        at = found + t.size();
    }
    return ::testing::AssertionSuccess();
}

inline size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The faulting programs are built with the sanitizers too, whose own fault
// handlers come first there.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers handle faults themselves"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

// A program that faults on purpose, for the crash-report tests:
//   fault_app [OPTIONS] FAULT
// OPTIONS, in this order of effect:
//   --dir PATH        work in PATH (diagnostics send standard error to its
//                     stderr.txt)
//   --flags N         the diagnostics flags word (C notation), to which
//                     DIAG_STDERR_TRUNCATE is added
//   --no-diagnostics  fault without starting diagnostics
//   --no-monitor      after the start, stop the exception monitor (the
//                     filter stays)
//   --segv-handler    after the start, a signal() handler for SIGSEGV that
//                     writes "segv handler called" and exits with 42
//   --segv-ignore     after the start, SIGSEGV ignored with signal()
//   --fpe-ignore      after the start, SIGFPE ignored with signal()
//   --aborted         the client's abort is marked first
//   --thread          the fault happens on a second thread, once the main
//                     thread sleeps in its wait for it (where /proc tells)
//   --two-threads     the fault happens on two more threads at once
//   --cleanup-marker  a crash clean-up that creates the file
//                     "crash_cleanup_ran" in the directory
// FAULT: write-null, read-null, divide, throw, illegal, overflow, abort,
// breakpoint, corrupt-frame (x86-64 ELF only). A bad command line exits
// with 2; a fault that returns, with 3.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/process.h"
#include "common/wait.h"

#include "diagnostics/diagnostics.h"
#include "diagnostics/monitors.h"
#include "faults.h"

namespace {

void segv_handler(int) {
    fputs("segv handler called\n", stderr);
    _Exit(42);
}

// Returns once thread sleeps, as its line of /proc/self/task tells (the
// state after the name in parentheses), or after a minute; at once where
// there is no such file.
void wait_until_asleep(uint32_t thread_id) {
    std::string path = "/proc/self/task/" + std::to_string(thread_id) + "/stat";
    auto asleep = [&] {
        std::ifstream in(path);
        std::string stat;
        if (!std::getline(in, stat)) return true;
        size_t close = stat.rfind(')');
        return close != std::string::npos && stat.compare(close, 3, ") S") == 0;
    };
    wait_until(deadline_in(60), asleep, 0.001);
}

// The crash path's clean-up, which may run in a signal handler: open and
// close only.
void mark_cleanup() {
    int fd = open("crash_cleanup_ran", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t flags = 0;
    bool diagnostics = true, no_monitor = false, segv_handler_wanted = false, segv_ignore = false, fpe_ignore = false;
    bool aborted = false, on_thread = false, on_two_threads = false, cleanup_marker = false;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; i++) {
        std::string option = argv[i];
        if (option == "--dir" && i + 1 < argc) {
            std::error_code ec;
            std::filesystem::current_path(argv[++i], ec);
            if (ec) return 2;
        } else if (option == "--flags" && i + 1 < argc) {
            flags = (uint32_t)strtoul(argv[++i], nullptr, 0);
        } else if (option == "--no-diagnostics") {
            diagnostics = false;
        } else if (option == "--no-monitor") {
            no_monitor = true;
        } else if (option == "--segv-handler") {
            segv_handler_wanted = true;
        } else if (option == "--segv-ignore") {
            segv_ignore = true;
        } else if (option == "--fpe-ignore") {
            fpe_ignore = true;
        } else if (option == "--aborted") {
            aborted = true;
        } else if (option == "--thread") {
            on_thread = true;
        } else if (option == "--two-threads") {
            on_two_threads = true;
        } else if (option == "--cleanup-marker") {
            cleanup_marker = true;
        } else {
            fprintf(stderr, "fault_app: bad option %s\n", option.c_str());
            return 2;
        }
    }
    if (i + 1 != argc) {
        fprintf(stderr, "usage: fault_app [OPTIONS] FAULT\n");
        return 2;
    }
    std::string fault = argv[i];
    // Standard error to stderr.txt of the directory, as the runtime's start
    // would send it, then the monitors and fault handlers.
    if (diagnostics && diagnostics_start(flags | DIAG_STDERR_TRUNCATE, "stdout", "stderr") != 0) {
        fprintf(stderr, "fault_app: diagnostics_start failed\n");
        return 2;
    }
    if (no_monitor) diagnostics_stop_unhandled_exception_monitor();
    if (segv_handler_wanted) signal(SIGSEGV, segv_handler);
    if (segv_ignore) signal(SIGSEGV, SIG_IGN);
    if (fpe_ignore) signal(SIGFPE, SIG_IGN);
    if (aborted) diagnostics_mark_aborted();
    if (cleanup_marker) diagnostics_set_crash_cleanup(mark_cleanup);
    if (on_thread) {
        uint32_t main_thread = current_thread_id();
        std::thread worker([&] {
            wait_until_asleep(main_thread);
            run_fault(fault);
        });
        worker.join();
    } else if (on_two_threads) {
        std::thread one([&] { run_fault(fault); });
        std::thread two([&] { run_fault(fault); });
        one.join();
        two.join();
    } else {
        run_fault(fault);
    }
    fprintf(stderr, "fault_app: the fault returned\n");
    return 3;
}

// A slot directory with the wrapper run in it, as the client would start it,
// and the job files of the tests of the whole program.
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"
#include "tests/test_support.h"

// The exit status a caller sees for a status the wrapper ends with: the
// whole value on Windows, its low 8 bits on POSIX.
inline int seen_exit_status(int status) { return PLATFORM_IS_WIN32 ? status : status & 0xff; }

// test_child's words for a task that starts a grandchild and then sleeps;
// each writes its pid file (task.pid, grandchild.pid), so that a test can
// see both end with the job.
inline const char* const TASK_WITH_GRANDCHILD =
    "spawn [ pidfile grandchild.pid sleep 120 ] pidfile task.pid sleep 120";

// The same for a daemon that starts a child (daemon.pid, daemon_child.pid).
inline const char* const DAEMON_WITH_CHILD = "spawn [ pidfile daemon_child.pid sleep 120 ] pidfile daemon.pid sleep 120";

struct WRAPPER_SLOT {
    test_support::TEMP_DIR dir;
    std::string log_path;  // the standard output and error the wrapper is started with
    CHILD_PROCESS run;

    WRAPPER_SLOT() : log_path(dir.file("wrapper_log.txt")) {}
    // A wrapper still running is killed, and its processes with it.
    ~WRAPPER_SLOT() {
        if (run.pid) terminate_pids({run.pid});
        int status;
        run.wait(30, status);
        run.release();
    }

    std::string file(const std::string& name) const { return dir.file(name); }
    void write(const std::string& name, const std::string& text) const {
        test_support::write_file(file(name), text);
    }
    std::string read(const std::string& name) const { return test_support::read_text(file(name)); }
    bool exists(const std::string& name) const { return test_support::file_exists(file(name)); }
    // The wrapper's whole log: what it wrote before its runtime started, then
    // the slot's stderr.txt, to which the runtime sends standard error.
    std::string log() const { return test_support::read_file(log_path) + test_support::read_file(file("stderr.txt")); }

    // Copies a program built beside the tests into the slot, under its name
    // with the platform's suffix; returns that name.
    std::string add_program(const std::string& name) const {
        std::string in_slot = name + NOXTA_EXE_SUFFIX;
        test_support::fs::copy_file(test_support::bin_path(name), file(in_slot),
                                    test_support::fs::copy_options::overwrite_existing);
        return in_slot;
    }

    // Starts the wrapper in the slot with the words of args.
    bool start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv(1, test_support::bin_path("wrapper"));
        argv.insert(argv.end(), args.begin(), args.end());
        return run.start(argv, dir.path.string(), log_path);
    }
    // Waits for a started wrapper to end: its exit status, or -9999 when it
    // did not end within timeout seconds.
    int wait_for_end(double timeout = 120) {
        int status;
        if (!run.wait(timeout, status)) return -9999;
        run.release();
        return status;
    }
    // Runs the wrapper to its end; its exit status, -9998 when it could not
    // start, or -9999 when it did not end within timeout seconds.
    int run_to_end(const std::vector<std::string>& args = {}, double timeout = 120) {
        if (!start(args)) return -9998;
        return wait_for_end(timeout);
    }
    // The id a test program wrote with "pidfile name", waiting for it.
    uint32_t pid_in(const std::string& name) const { return test_support::wait_for_pid_file(file(name)); }
    // Copies program in and writes a job.xml of one task, the program with
    // command_line; returns the program's name in the slot.
    std::string write_one_task_job(const std::string& program, const std::string& command_line);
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

inline std::string WRAPPER_SLOT::write_one_task_job(const std::string& program, const std::string& command_line) {
    std::string in_slot = add_program(program);
    write("job.xml", job_xml(task_xml(in_slot, command_line)));
    return in_slot;
}

// A job whose daemon, child's DAEMON_WITH_CHILD, runs beside tasks.
inline std::string job_with_daemon(const std::string& child, const std::string& tasks) {
    return job_xml(task_xml(child, DAEMON_WITH_CHILD, "<daemon/>") + tasks);
}

// The wrapper's log line for request ("<quit/>" or "<abort/>") taken from
// the client.
inline std::string ending_for_client_line(const std::string& request) {
    return std::string("wrapper: ") + (request == "<quit/>" ? "quit" : "abort") + " (client): ending the job";
}

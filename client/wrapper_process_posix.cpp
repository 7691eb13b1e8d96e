/*
 * Runs the wrapper as a child through fork and exec and follows it with waitpid. start prepares
 * everything that needs memory, forks, and learns through EXEC_REPORT whether the child got as far
 * as the exec. After that poll is the one place that reaps a started wrapper, and wait merely
 * repeats it. running guards the pid: poll and kill do nothing without it.
 */
#include "client/wrapper_process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <initializer_list>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/exec_report.h"
#include "common/owned_handle.h"
#include "common/wait.h"

// The handle is a pid here, so there is nothing to close; a running child is neither killed nor
// reaped.
WRAPPER_PROCESS::~WRAPPER_PROCESS() {}

namespace {

// The child side of the fork, up to the exec: a group of its own, the
// default actions of the signals slotctl handles, the standard files and
// the slot as its directory. Only async-signal-safe calls.
[[noreturn]] void run_wrapper_child(const char* program, char* const* argv, const char* dir, int null_fd, int log_fd,
                                    const EXEC_REPORT& report) {
    // Parent and child both set the group, so it exists whichever of them runs first.
    setpgid(0, 0);
    struct sigaction dfl;
    memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    // An ignored signal stays ignored across exec, so the wrapper would otherwise inherit that
    // from slotctl.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &dfl, nullptr);
    // The copies made by dup2 lose the close-on-exec flag and survive into the wrapper, while the
    // descriptors they came from close at the exec.
    if (dup2(null_fd, 0) < 0 || dup2(log_fd, 1) < 0 || dup2(log_fd, 2) < 0) report.fail(errno);
    if (chdir(dir) != 0) report.fail(errno);
    execv(program, argv);
    report.fail(errno);
}

}  // namespace

bool WRAPPER_PROCESS::start(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir, const std::string& log_path, std::string& error) {
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into words, which must not change from here on. The array is built before
    // the fork because the child may not allocate.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    OWNED_HANDLE log_file(open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!log_file.valid()) {
        error = "cannot open " + log_path + ": " + strerror(errno);
        return false;
    }
    OWNED_HANDLE null_file(open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXEC_REPORT report;
    if (!null_file.valid() || !report.open()) {
        error = std::string("cannot prepare the start: ") + strerror(errno);
        return false;
    }
    // Empties the stdio buffers so that the child does not inherit a copy of pending output.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) run_wrapper_child(program.c_str(), argv.data(), dir.c_str(), null_file.get(), log_file.get(), report);
    int fork_errno = errno;
    if (child < 0) {
        error = std::string("cannot start a process: ") + strerror(fork_errno);
        return false;
    }
    // The result is ignored: the call fails when the child has already reached its exec, and by
    // then it has set the group itself.
    setpgid(child, child);
    int child_errno = 0;
    if (report.child_failed(child_errno)) {
        int ws;
        // This child never enters the record, so poll could not reap it and it would stay a
        // zombie.
        waitpid(child, &ws, 0);
        error = "cannot run " + program + " in " + dir + ": " + strerror(child_errno);
        return false;
    }
    handle = child;
    pid = (uint32_t)child;
    running = true;
    kill_sent = false;
    return true;
}

namespace {

void fill_end(int ws, bool killed, WRAPPER_END& end) {
    end = WRAPPER_END();
    if (WIFEXITED(ws)) {
        end.exit_code = WEXITSTATUS(ws);
    } else if (WIFSIGNALED(ws)) {
        end.signalled = true;
        end.signal = WTERMSIG(ws);
        // The shell's convention: signal 9 gives 137.
        end.exit_code = 128 + end.signal;
    }
    // A process that exited by itself just before the kill arrived keeps its own status and does
    // not count as killed.
    end.killed = killed && end.signalled && end.signal == SIGKILL;
}

}  // namespace

bool WRAPPER_PROCESS::poll(WRAPPER_END& end) {
    if (!running) return false;
    int ws;
    pid_t r = waitpid((pid_t)handle, &ws, WNOHANG);
    // waitpid gives 0 while the child still runs.
    if (r != (pid_t)handle) return false;
    fill_end(ws, kill_sent, end);
    // Once reaped, the pid may be given to another process, so it must not be waited for or
    // signalled again.
    running = false;
    handle = PLATFORM_INVALID_HANDLE;
    return true;
}

bool WRAPPER_PROCESS::wait(double timeout_seconds, WRAPPER_END& end) {
    bool ended = false;
    // The test of running ends the wait at once when there is no process, instead of using up the
    // timeout.
    wait_until(deadline_in(timeout_seconds), [&] { return (ended = poll(end)) || !running; }, 0.01);
    return ended;
}

void WRAPPER_PROCESS::kill() {
    if (!running) return;
    // Only notes the kill; running stays true until poll or wait has reaped the process.
    kill_sent = true;
    ::kill((pid_t)handle, SIGKILL);
}

std::string own_program_dir() {
    char path[PATH_MAX];
    // readlink writes no terminator, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "";
    path[n] = 0;
    char* slash = strrchr(path, '/');
    if (!slash) return "";
    *slash = 0;
    return path;
}

const char* program_suffix() { return ""; }

// Task launch on POSIX: fork, then in the child the standard files, the
// working directory, idle scheduling and execve without a shell. A failure
// in the child after the fork comes back to the parent through a pipe, so
// it is reported like a failed start and not as a child that exits 127.
#include "wrapper/task_launch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/error_codes.h"
#include "common/process.h"
#include "records/resolve_name.h"
#include "wrapper/earlier_run.h"

extern char** environ;

namespace {

// Opens a task's standard file; -1 and the message when it cannot be opened.
int open_standard_file(const std::string& logical, bool for_reading, const char* message) {
    std::string path;
    noxta_resolve_name(logical.c_str(), path);
    int fd = for_reading ? open(path.c_str(), O_RDONLY)
                         : open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) fputs(message, stderr);
    return fd;
}

void report_failure(int error, const std::string& command, const TASK& task) {
    char text[1024];
    windows_error_text((uint32_t)error, text, sizeof(text));
    fprintf(stderr, "can't run app: %s\n", text);
    fprintf(stderr, "Error: command is '%s'\n", command.c_str());
    fprintf(stderr, "Error: exec_dir is '%s'\n", task.exec_dir.c_str());
}

// In the child: report errno to the parent and end without running atexit
// handlers of the wrapper's copy of the process.
[[noreturn]] void child_fail(int pipe_fd) {
    int error = errno;
    ssize_t ignored = write(pipe_fd, &error, sizeof(error));
    (void)ignored;
    _exit(127);
}

}  // namespace

int launch_task_process(TASK& task, const char* path) {
    std::vector<std::string> args = posix_argument_vector(path, task.command_line);
    std::string command;
    for (size_t i = 0; i < args.size(); i++) {
        if (i) command += " ";
        command += args[i];
    }
    // The program is found relative to the wrapper's directory, while the
    // child runs in exec_dir.
    std::string program = path;
    if (program[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd))) program = std::string(cwd) + "/" + program;
    }

    int out_fd = -1, in_fd = -1, err_fd = -1;
    if (!task.stdout_filename.empty()) {
        out_fd = open_standard_file(task.stdout_filename, false, "Error: startup_info.hStdOutput is NULL\n");
    }
    if (!task.stdin_filename.empty()) {
        in_fd = open_standard_file(task.stdin_filename, true, "Error: startup_info.hStdInput is NULL\n");
    }
    if (!task.stderr_filename.empty()) {
        err_fd = open_standard_file(task.stderr_filename, false, "Error: startup_info.hStdError is NULL\n");
    }

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = task.setenv_list;
    std::vector<char*> envp;
    for (std::string& e : env_copy) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char** child_env = task.setenv_list.empty() ? environ : envp.data();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        int error = errno;
        for (int fd : {out_fd, in_fd, err_fd}) {
            if (fd >= 0) close(fd);
        }
        report_failure(error, command, task);
        return ERR_EXEC_FAILED;
    }
    fflush(nullptr);
    pid_t wrapper_pid = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        // Standard output and error default to the wrapper's standard error.
        // A file that is not named (input) or cannot be opened is left out,
        // which on POSIX means /dev/null, never a closed descriptor that the
        // program's next open would take.
        int null_fd = open("/dev/null", O_RDWR);
        int out = out_fd >= 0 ? out_fd : task.stdout_filename.empty() ? 2 : null_fd;
        int err = err_fd >= 0 ? err_fd : task.stderr_filename.empty() ? 2 : null_fd;
        int in = in_fd >= 0 ? in_fd : null_fd;
        if (in >= 0 && dup2(in, 0) < 0) child_fail(report[1]);
        if (dup2(out, 1) < 0 || dup2(err, 2) < 0) child_fail(report[1]);
        // The originals are not close-on-exec; the program gets only 0, 1, 2.
        for (int fd : {null_fd, in_fd, out_fd, err_fd}) {
            if (fd > 2) close(fd);
        }
        // A group of its own, which its descendants inherit (see earlier_run),
        // and the end of the task when the wrapper is killed.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != wrapper_pid) _exit(127);
        if (!task.exec_dir.empty() && chdir(task.exec_dir.c_str()) != 0) child_fail(report[1]);
        struct sched_param param;
        memset(&param, 0, sizeof(param));
        if (sched_setscheduler(0, SCHED_IDLE, &param) != 0) {
            if (setpriority(PRIO_PROCESS, 0, 19) != 0) { /* keep the inherited priority */ }
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(program.c_str(), argv.data(), child_env);
        child_fail(report[1]);
    }
    int fork_error = errno;
    close(report[1]);
    if (out_fd >= 0) close(out_fd);
    if (in_fd >= 0) close(in_fd);
    if (err_fd >= 0) close(err_fd);
    if (pid < 0) {
        close(report[0]);
        report_failure(fork_error, command, task);
        return ERR_EXEC_FAILED;
    }
    int child_error = 0;
    ssize_t n;
    do {
        n = read(report[0], &child_error, sizeof(child_error));
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == (ssize_t)sizeof(child_error)) {
        int status;
        waitpid(pid, &status, 0);
        report_failure(child_error, command, task);
        return ERR_EXEC_FAILED;
    }
    task.process_id = (int)pid;
    task.process_handle = (int)pid;
    remember_task_process(task);
    return 0;
}

bool task_process_ended(TASK& task, int& status, double& final_cpu) {
    if (task.process_id <= 0) return false;
    int wstatus;
    struct rusage usage;
    pid_t r = wait4((pid_t)task.process_id, &wstatus, WNOHANG, &usage);
    if (r != (pid_t)task.process_id) return false;
    final_cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
    if (WIFSIGNALED(wstatus)) {
        task.exit_signal = WTERMSIG(wstatus);
        status = 128 + task.exit_signal;
    } else {
        status = WEXITSTATUS(wstatus);
    }
    task.process_handle = PLATFORM_INVALID_HANDLE;
    return true;
}

void release_task_process(TASK& task) { task.process_handle = PLATFORM_INVALID_HANDLE; }

const char* task_signal_name(int signal_number) {
    switch (signal_number) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGQUIT: return "SIGQUIT";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGKILL: return "SIGKILL";
        case SIGSEGV: return "SIGSEGV";
        case SIGPIPE: return "SIGPIPE";
        case SIGALRM: return "SIGALRM";
        case SIGTERM: return "SIGTERM";
        case SIGXCPU: return "SIGXCPU";
        case SIGXFSZ: return "SIGXFSZ";
        default: return "signal";
    }
}

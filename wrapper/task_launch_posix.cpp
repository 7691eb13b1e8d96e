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
#include <unistd.h>

#include "common/error_codes.h"
#include "common/log.h"
#include "common/owned_handle.h"
#include "common/signal_names.h"
#include "common/wake_event.h"
#include "link/wrapper_log_lines.h"
#include "records/resolve_name.h"
#include "wrapper/earlier_run.h"
#include "wrapper/launch_cause.h"

extern char** environ;

// A launched process: its id, and a pidfd that wakes a wait at its end
// (invalid where the kernel has none).
struct TASK_PROCESS {
    pid_t pid;
    OWNED_HANDLE end;
};

namespace {

void delete_task_process(TASK_PROCESS* process) { delete process; }

// Opens a task's standard file close-on-exec (the child's dup2 onto 0, 1 or
// 2 gives it the one copy it keeps); invalid after the messages when it
// cannot be opened.
OWNED_HANDLE open_standard_file(const TASK& task, const std::string& logical, bool for_reading,
                                const char* message, const char* which) {
    std::string path;
    noxta_resolve_name(logical.c_str(), path);
    int fd = for_reading ? open(path.c_str(), O_RDONLY | O_CLOEXEC)
                         : open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        int error = errno;
        fputs(message, stderr);
        report_unopened_standard_file(task, which, path, strerror(error));
    }
    return OWNED_HANDLE(fd);
}

void report_failure(int error, const std::string& command, const TASK& task) {
    char text[1024];
    windows_error_text((uint32_t)error, text, sizeof(text));
    fprintf(stderr, "can't run app: %s\n", text);
    fprintf(stderr, "Error: command is '%s'\n", command.c_str());
    fprintf(stderr, "Error: exec_dir is '%s'\n", task.desc.exec_dir.c_str());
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

int launch_task_process(TASK& task, const char* path, const std::string& command_line) {
    std::vector<std::string> args = posix_argument_vector(path, command_line);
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

    OWNED_HANDLE out, in, err;
    if (!task.desc.stdout_filename.empty()) {
        out = open_standard_file(task, task.desc.stdout_filename, false, "Error: startup_info.hStdOutput is NULL\n",
                                 "standard output");
    }
    if (!task.desc.stdin_filename.empty()) {
        in = open_standard_file(task, task.desc.stdin_filename, true, NO_STDIN_LINE, "standard input");
    }
    if (!task.desc.stderr_filename.empty()) {
        err = open_standard_file(task, task.desc.stderr_filename, false, "Error: startup_info.hStdError is NULL\n",
                                 "standard error");
    }
    // A file that is not named (input) or cannot be opened is left out,
    // which on POSIX means /dev/null, never a closed descriptor that the
    // program's next open would take.
    OWNED_HANDLE null_file(open("/dev/null", O_RDWR | O_CLOEXEC));

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = task.desc.setenv_list;
    std::vector<char*> envp;
    for (std::string& e : env_copy) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char** child_env = task.desc.setenv_list.empty() ? environ : envp.data();

    int report_fds[2];
    if (pipe2(report_fds, O_CLOEXEC) != 0) {
        report_failure(errno, command, task);
        return ERR_EXEC_FAILED;
    }
    OWNED_HANDLE report_read(report_fds[0]), report_write(report_fds[1]);
    // The child waits on this pipe until its group is on record, so that
    // nothing it starts can outlive a wrapper killed right after the launch.
    int go_fds[2];
    if (pipe2(go_fds, O_CLOEXEC) != 0) {
        report_failure(errno, command, task);
        return ERR_EXEC_FAILED;
    }
    OWNED_HANDLE go_read(go_fds[0]), go_write(go_fds[1]);
    fflush(nullptr);
    pid_t wrapper_pid = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Standard output and error default to the wrapper's standard error.
        int out_fd = out.valid() ? out.get() : task.desc.stdout_filename.empty() ? 2 : null_file.get();
        int err_fd = err.valid() ? err.get() : task.desc.stderr_filename.empty() ? 2 : null_file.get();
        int in_fd = in.valid() ? in.get() : null_file.get();
        // Each source is first moved above 2, so that no dup2 onto 0, 1 or 2
        // overwrites another source or keeps a close-on-exec flag.
        int sources[3] = {in_fd, out_fd, err_fd};
        for (int& fd : sources) {
            if (fd >= 0 && fd <= 2 && (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) child_fail(report_write.get());
        }
        for (int i = 0; i < 3; i++) {
            if (sources[i] >= 0 && dup2(sources[i], i) < 0) child_fail(report_write.get());
        }
        // A group of its own, which its descendants inherit (see earlier_run),
        // and the end of the task when the wrapper is killed.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != wrapper_pid) _exit(127);
        // A byte once the group is on record; an end of file if the wrapper
        // failed before that (it is not waited for any longer then).
        close(go_write.get());
        char go;
        while (read(go_read.get(), &go, 1) < 0 && errno == EINTR) {
        }
        if (!task.desc.exec_dir.empty() && chdir(task.desc.exec_dir.c_str()) != 0) child_fail(report_write.get());
        struct sched_param param;
        memset(&param, 0, sizeof(param));
        if (sched_setscheduler(0, SCHED_IDLE, &param) != 0) {
            if (setpriority(PRIO_PROCESS, 0, 19) != 0) { /* keep the inherited priority */ }
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The wrapper ignores SIGXFSZ for its own writes (entry_posix), and an
        // ignored signal would stay ignored across execve.
        struct sigaction default_action;
        memset(&default_action, 0, sizeof(default_action));
        default_action.sa_handler = SIG_DFL;
        sigaction(SIGXFSZ, &default_action, nullptr);
        execve(program.c_str(), argv.data(), child_env);
        child_fail(report_write.get());
    }
    int fork_error = errno;
    report_write.reset();
    if (pid > 0) {
        remember_task_process((uint32_t)pid);
        // The read end stays open here until the byte is written, so that a
        // child that has already ended cannot make the write raise SIGPIPE.
        ssize_t sent = write(go_write.get(), "g", 1);
        (void)sent;
    }
    go_write.reset();
    go_read.reset();
    // The child has its own copies of the standard files now.
    out.reset();
    in.reset();
    err.reset();
    if (pid < 0) {
        report_failure(fork_error, command, task);
        return ERR_EXEC_FAILED;
    }
    int child_error = 0;
    ssize_t n;
    do {
        n = read(report_read.get(), &child_error, sizeof(child_error));
    } while (n < 0 && errno == EINTR);
    if (n == (ssize_t)sizeof(child_error)) {
        CHILD_EXIT ignored;
        while (!child_has_ended(pid, ignored)) noxta_sleep_for(0.001);
        report_failure(child_error, command, task);
        report_launch_cause(task, path);
        return ERR_EXEC_FAILED;
    }
    task.process_id = (int)pid;
    // Not reaped before wait4 at its end, so the id is still its own here.
    task.process = TASK_PROCESS_OWNER(new TASK_PROCESS{pid, OWNED_HANDLE(open_process_end_handle((uint32_t)pid))},
                                      delete_task_process);
    return 0;
}

bool task_process_ended(TASK& task, CHILD_EXIT& exit) {
    if (!task.process) return false;
    if (!child_has_ended(task.process->pid, exit)) return false;
    task.process.reset();
    return true;
}

PLATFORM_HANDLE task_end_handle(const TASK& task) {
    return task.process ? task.process->end.get() : PLATFORM_INVALID_HANDLE;
}

bool task_job_cpu_seconds(const TASK&, double&) { return false; }

const char* task_signal_name(int signal_number) {
    const char* name = signal_name(signal_number);
    return name[0] ? name : "signal";
}

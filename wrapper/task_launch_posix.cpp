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
#include "common/exec_report.h"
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

// Everything the child needs after the fork, made before it, so that the
// child side only moves descriptors and makes async-signal-safe calls. Built
// in place: argv and envp point into the strings beside them.
struct CHILD_PLAN {
    std::string program;            // the path as the wrapper's directory finds it
    std::vector<std::string> args;  // the argument vector's words
    std::vector<std::string> env;   // the setenv entries
    std::vector<char*> argv, envp;
    char** child_env = nullptr;     // envp, or the wrapper's environment without setenv
    std::string command;            // the words as one line, for the failure messages
    OWNED_HANDLE out, in, err, null_file;
    int standard[3] = {-1, -1, -1};  // what the child gets as its standard input, output and error
};

// The program's path, its words and environment, and its standard files.
void prepare_child(const TASK& task, const char* path, const std::string& command_line, CHILD_PLAN& plan) {
    plan.args = posix_argument_vector(path, command_line);
    for (size_t i = 0; i < plan.args.size(); i++) {
        if (i) plan.command += " ";
        plan.command += plan.args[i];
    }
    // The program is found relative to the wrapper's directory, while the
    // child runs in exec_dir.
    plan.program = path;
    if (plan.program[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd))) plan.program = std::string(cwd) + "/" + plan.program;
    }
    for (std::string& a : plan.args) plan.argv.push_back(&a[0]);
    plan.argv.push_back(nullptr);
    plan.env = task.desc.setenv_list;
    for (std::string& e : plan.env) plan.envp.push_back(&e[0]);
    plan.envp.push_back(nullptr);
    plan.child_env = task.desc.setenv_list.empty() ? environ : plan.envp.data();

    const TASK_DESC& d = task.desc;
    if (!d.stdout_filename.empty()) {
        plan.out = open_standard_file(task, d.stdout_filename, false, "Error: startup_info.hStdOutput is NULL\n",
                                      "standard output");
    }
    if (!d.stdin_filename.empty()) {
        plan.in = open_standard_file(task, d.stdin_filename, true, NO_STDIN_LINE, "standard input");
    }
    if (!d.stderr_filename.empty()) {
        plan.err = open_standard_file(task, d.stderr_filename, false, "Error: startup_info.hStdError is NULL\n",
                                      "standard error");
    }
    // A file that is not named (input) or cannot be opened is left out,
    // which on POSIX means /dev/null, never a closed descriptor that the
    // program's next open would take. Output and error not named go to the
    // wrapper's standard error.
    plan.null_file.reset(open("/dev/null", O_RDWR | O_CLOEXEC));
    int null_fd = plan.null_file.get();
    plan.standard[0] = plan.in.valid() ? plan.in.get() : null_fd;
    plan.standard[1] = plan.out.valid() ? plan.out.get() : d.stdout_filename.empty() ? 2 : null_fd;
    plan.standard[2] = plan.err.valid() ? plan.err.get() : d.stderr_filename.empty() ? 2 : null_fd;
}

// Both ends of a close-on-exec pipe; false, errno set, when it cannot be made.
bool open_pipe(OWNED_HANDLE& read_end, OWNED_HANDLE& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

// In the child: the planned descriptors onto 0, 1 and 2. Each source is
// first moved above 2, so that no dup2 onto 0, 1 or 2 overwrites another
// source or keeps a close-on-exec flag. False, errno set, on a failure.
bool child_set_standard_files(const CHILD_PLAN& plan) {
    int sources[3] = {plan.standard[0], plan.standard[1], plan.standard[2]};
    for (int& fd : sources) {
        if (fd >= 0 && fd <= 2 && (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) return false;
    }
    for (int i = 0; i < 3; i++) {
        if (sources[i] >= 0 && dup2(sources[i], i) < 0) return false;
    }
    return true;
}

// In the child: idle scheduling (nice 19 where SCHED_IDLE is refused, else
// the inherited priority), no blocked signal, and SIGXFSZ's default action
// back: the wrapper ignores it for its own writes (entry_posix), and an
// ignored signal would stay ignored across execve.
void child_take_task_settings() {
    struct sched_param param;
    memset(&param, 0, sizeof(param));
    if (sched_setscheduler(0, SCHED_IDLE, &param) != 0) {
        if (setpriority(PRIO_PROCESS, 0, 19) != 0) { /* keep the inherited priority */ }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action;
    memset(&default_action, 0, sizeof(default_action));
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGXFSZ, &default_action, nullptr);
}

// The child side of the fork, up to the exec: only async-signal-safe calls.
// It waits on go_read until the wrapper has put its group on record, so
// that nothing it starts can outlive a wrapper killed right after the
// launch; a failure goes back through report.
[[noreturn]] void run_child(const TASK& task, const CHILD_PLAN& plan, const EXEC_REPORT& report, int go_read,
                            int go_write, pid_t wrapper_pid) {
    if (!child_set_standard_files(plan)) report.fail(errno);
    // A group of its own, which its descendants inherit (see earlier_run),
    // and the end of the task when the wrapper is killed.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != wrapper_pid) _exit(127);
    // A byte once the group is on record; an end of file if the wrapper
    // failed before that (it is not waited for any longer then).
    close(go_write);
    char go;
    while (read(go_read, &go, 1) < 0 && errno == EINTR) {
    }
    if (!task.desc.exec_dir.empty() && chdir(task.desc.exec_dir.c_str()) != 0) report.fail(errno);
    child_take_task_settings();
    execve(plan.program.c_str(), plan.argv.data(), plan.child_env);
    report.fail(errno);
}

// In the wrapper after the fork: the child on record and let go on, then
// what its exec came to. 0 with the task's process set, or ERR_EXEC_FAILED
// after the failure messages.
int collect_exec_result(TASK& task, const char* path, CHILD_PLAN& plan, EXEC_REPORT& report, OWNED_HANDLE& go_read,
                        OWNED_HANDLE& go_write, pid_t pid, int fork_error) {
    report.write_end.reset();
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
    plan.out.reset();
    plan.in.reset();
    plan.err.reset();
    if (pid < 0) {
        report_launch_failure(task, (uint32_t)fork_error, plan.command);
        return ERR_EXEC_FAILED;
    }
    int child_error = 0;
    if (report.child_failed(child_error)) {
        CHILD_EXIT ignored;
        while (!child_has_ended(pid, ignored)) noxta_sleep_for(0.001);
        report_launch_failure(task, (uint32_t)child_error, plan.command);
        report_launch_cause(task, path);
        return ERR_EXEC_FAILED;
    }
    task.process_id = (int)pid;
    // Not reaped before wait4 at its end, so the id is still its own here.
    task.process = TASK_PROCESS_OWNER(new TASK_PROCESS{pid, OWNED_HANDLE(open_process_end_handle((uint32_t)pid))},
                                      delete_task_process);
    return 0;
}

}  // namespace

int launch_task_process(TASK& task, const char* path, const std::string& command_line) {
    CHILD_PLAN plan;
    prepare_child(task, path, command_line, plan);
    EXEC_REPORT report;
    OWNED_HANDLE go_read, go_write;
    if (!report.open() || !open_pipe(go_read, go_write)) {
        report_launch_failure(task, (uint32_t)errno, plan.command);
        return ERR_EXEC_FAILED;
    }
    fflush(nullptr);
    pid_t wrapper_pid = getpid();
    pid_t pid = fork();
    if (pid == 0) run_child(task, plan, report, go_read.get(), go_write.get(), wrapper_pid);
    int fork_error = errno;
    return collect_exec_result(task, path, plan, report, go_read, go_write, pid, fork_error);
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

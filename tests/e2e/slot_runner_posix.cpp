/*
 * Starts the wrapper with fork and execv, polls for its end with waitpid and kills it with
 * SIGKILL. handle holds the child's pid until wait or kill has reaped it, then -1; pid keeps its
 * value, so process_alive can still be asked about it through /proc.
 */
#include "tests/e2e/slot_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

bool WRAPPER_RUN::start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                        const std::string& stderr_path) {
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_t p = fork();
    if (p == 0) {
        int fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // The file is opened before the change of folder, so a relative stderr_path counts from
        // the caller's folder. A failure from here on shows only as exit status 126 or 127 in
        // wait, since start has already succeeded.
        if (fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) dup2(null_fd, 0);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (p < 0) return false;
    handle = p;
    pid = (int)p;
    return true;
}

bool WRAPPER_RUN::wait(double timeout_seconds, int& status) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    for (double waited = 0;; waited += 0.01) {
        int ws;
        pid_t r = waitpid((pid_t)handle, &ws, WNOHANG);
        if (r == (pid_t)handle) {
            // A death by signal is told as 128 plus its number: SIGKILL (9) gives 137.
            status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
            handle = -1;
            return true;
        }
        if (waited >= timeout_seconds) return false;
        nanosleep(&pause, nullptr);
    }
}

void WRAPPER_RUN::kill() {
    if (handle < 0) return;
    ::kill((pid_t)handle, SIGKILL);
    int ws;
    waitpid((pid_t)handle, &ws, 0);
    handle = -1;
}

int seen_exit_status(int status) { return status & 0xff; }

bool process_alive(int pid) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f) return false;
    char line[512];
    bool alive = false;
    if (fgets(line, sizeof(line), f)) {
        // The command name in parentheses may itself hold spaces or a parenthesis, so the state
        // letter is looked for after the last one.
        const char* close = strrchr(line, ')');
        alive = close && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
    }
    fclose(f);
    return alive;
}

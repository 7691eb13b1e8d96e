#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/child_process.h"
#include "common/process.h"

extern char** environ;

bool CHILD_PROCESS::start(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child;
    if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    handle = child;
    pid = (uint32_t)child;
    return true;
}

bool CHILD_PROCESS::wait(double timeout_seconds, int& status) {
    if (pid == 0) return false;
    double give_up_at = wall_clock_seconds() + timeout_seconds;
    for (;;) {
        int raw;
        pid_t got = waitpid((pid_t)pid, &raw, WNOHANG);
        if (got == (pid_t)pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            pid = 0;
            handle = PLATFORM_INVALID_HANDLE;
            return true;
        }
        if (got < 0 && errno != EINTR) return false;
        if (wall_clock_seconds() >= give_up_at) return false;
        noxta_sleep_for(0.005);
    }
}

void CHILD_PROCESS::release() {}

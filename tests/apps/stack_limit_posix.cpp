// Runs a program with a stack limit so large that no thread's stack of that
// size can be mapped, as on a host out of address space or memory: the
// program's main thread runs, but every thread it starts fails (EAGAIN).
//   stack_limit PROGRAM [ARGS...]
// A bad command line or a failed exec exits with 2.
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: stack_limit PROGRAM [ARGS...]\n");
        return 2;
    }
    // 64 TiB: the C library makes each new thread's stack this size.
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)1 << 46;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) {
        perror("stack_limit: setrlimit");
        return 2;
    }
    execv(argv[1], argv + 1);
    perror("stack_limit: execv");
    return 2;
}

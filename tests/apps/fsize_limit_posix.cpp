// Runs a program under a file-size limit, as on a disk that is nearly full:
//   fsize_limit BYTES PROGRAM [ARGS...]
// Sets RLIMIT_FSIZE to BYTES (no privileges needed to lower it) and execs
// PROGRAM with ARGS. A bad command line or a failed exec exits with 2.
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: fsize_limit BYTES PROGRAM [ARGS...]\n");
        return 2;
    }
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)strtoull(argv[1], nullptr, 10);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        perror("fsize_limit: setrlimit");
        return 2;
    }
    execv(argv[2], argv + 2);
    perror("fsize_limit: execv");
    return 2;
}

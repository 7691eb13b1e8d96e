// Runs a program where the process list cannot be read, as in a root
// without /proc: a mount namespace of its own with an empty file system
// over /proc, which the program and everything it starts share.
//   no_proc PROGRAM [ARGS...]
// Exits with 3 when the namespace cannot be made (it needs root), with 2 on
// a bad command line or a failed exec.
#include <cstdio>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: no_proc PROGRAM [ARGS...]\n");
        return 2;
    }
    // Private mounts, so that the empty /proc stays in this namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=16k") != 0) {
        perror("no_proc: a mount namespace without /proc");
        return 3;
    }
    execv(argv[1], argv + 1);
    perror("no_proc: execv");
    return 2;
}

// Runs a program as on an older or stricter Linux host, through a seccomp
// filter that the program and everything it starts inherit:
//   old_kernel 3.10 PROGRAM [ARGS...]           system calls newer than Linux
//       3.13 (x86_64 numbers from 314 on: pidfd_open, clone3, statx, rseq,
//       getrandom, ...) fail with ENOSYS, as on a 3.10 kernel
//   old_kernel no-sched-idle PROGRAM [ARGS...]  sched_setscheduler fails with
//       EPERM, as where SCHED_IDLE is refused
// A bad command line, a filter the kernel refuses or a failed exec exits
// with 2.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The first system call number of x86_64 that Linux 3.10 to 3.13 lack
// (sched_setattr, 3.14); every later one is newer still.
const unsigned FIRST_AFTER_3_13 = 314;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "3.10") != 0 && strcmp(argv[1], "no-sched-idle") != 0)) {
        fprintf(stderr, "usage: old_kernel 3.10|no-sched-idle PROGRAM [ARGS...]\n");
        return 2;
    }
    bool before_3_14 = strcmp(argv[1], "3.10") == 0;
    // The one test: "nr >= 314" or "nr == sched_setscheduler".
    struct sock_filter test = BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, FIRST_AFTER_3_13, 0, 1);
    if (!before_3_14) test = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sched_setscheduler, 0, 1);
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        test,
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (before_3_14 ? ENOSYS : EPERM)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program;
    program.len = (unsigned short)(sizeof(filter) / sizeof(filter[0]));
    program.filter = filter;
    // Without privileges a filter needs no_new_privs, which execve keeps.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        perror("old_kernel: seccomp filter");
        return 2;
    }
    execv(argv[2], argv + 2);
    perror("old_kernel: execv");
    return 2;
}

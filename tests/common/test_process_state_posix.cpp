// What process_state makes of an ended child that is not yet reaped, and of
// a process under another account.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "common/process.h"
#include "tests/test_support.h"

TEST(ProcessState, AZombieHasEndedThoughItIsNotReaped) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    EXPECT_TRUE(test_support::wait_for([&] { return process_state((uint32_t)child) == PROCESS_GONE; }, 20));
    // Still there to be reaped: its id is not free for another process.
    siginfo_t info;
    info.si_pid = 0;
    ASSERT_EQ(waitid(P_PID, (id_t)child, &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, child);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(process_state((uint32_t)child), PROCESS_GONE);
}

TEST(ProcessState, AProcessOfAnotherAccountRunsButIsNotOurs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to look as another account at a process of root's";
    // A child that turns into "nobody" looks at this process, root's.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(process_state((uint32_t)getppid()) == PROCESS_NOT_OURS ? 0 : 1);
    }
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 2 ? "could not become nobody" : "not seen as not ours");
}

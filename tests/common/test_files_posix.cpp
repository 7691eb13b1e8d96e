// POSIX only: descriptors the wrapper opens for itself are close-on-exec.
#include <fcntl.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include "common/files.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

using FilesPosixTest = CHILDREN_TEST;

TEST_F(FilesPosixTest, OpenedStreamIsCloseOnExec) {
    FILE* f = noxta_open_file(dir.file("f").c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
    fclose(f);
}

// A child started while the lock is held must not keep it: once the holder
// closes its descriptor, the lock is free although the child still runs.
TEST_F(FilesPosixTest, ChildNeverInheritsTheLock) {
    std::string path = dir.file("noxta_lockfile");
    {
        LOCKFILE_GUARD holder;
        ASSERT_EQ(holder.acquire(path.c_str()), 0);
        EXPECT_NE(fcntl(holder.handle, F_GETFD) & FD_CLOEXEC, 0);
        start({"pidfile", dir.file("pid"), "sleep", "60"});
        ASSERT_NE(wait_for_pid_file(dir.file("pid")), 0u);
    }
    LOCKFILE_GUARD next;
    EXPECT_EQ(next.acquire(path.c_str()), 0);
}

}  // namespace

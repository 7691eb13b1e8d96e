// Win32 only: another process that holds a file open blocks its delete and
// rename, which the retries wait out.
#include <gtest/gtest.h>

#include "common/error_codes.h"
#include "common/files.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

using FilesWin32Test = CHILDREN_TEST;

TEST_F(FilesWin32Test, DeleteAndRenameWaitForAHolderThatLetsGo) {
    std::string held = dir.file("held"), moved = dir.file("moved");
    write_file(held, "x");
    // The test relies on the child taking its steps in the order given: it holds the file first
    // and writes its pid file after, so once the pid is there the rename meets a held file.
    start({"hold", held, "pidfile", dir.file("pid"), "sleep", "1.5"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid")), 0u);
    double start_time = monotonic_seconds();
    EXPECT_EQ(noxta_rename(held.c_str(), moved.c_str(), 60), 0);
    // The holder sleeps 1.5 s after its pid file, so more than 0.5 s spent here shows that the
    // rename waited and did not succeed at once.
    EXPECT_GT(monotonic_seconds() - start_time, 0.5);
    EXPECT_TRUE(path_exists(moved.c_str()));

    // A new pid file name is needed: "pid" is left over from the first child and would end the
    // wait too early.
    start({"hold", moved, "pidfile", dir.file("pid2"), "sleep", "1.5"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid2")), 0u);
    start_time = monotonic_seconds();
    EXPECT_EQ(noxta_delete_file(moved.c_str(), 60), 0);
    EXPECT_GT(monotonic_seconds() - start_time, 0.5);
    EXPECT_FALSE(path_exists(moved.c_str()));
}

TEST_F(FilesWin32Test, DeleteAndRenameOfAFileHeldOnGiveUpAfterTheWindow) {
    std::string held = dir.file("held");
    write_file(held, "x");
    start({"hold", held, "pidfile", dir.file("pid"), "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid")), 0u);
    double start_time = monotonic_seconds();
    // The 0.3 s window runs out long before the 60 s hold.
    EXPECT_EQ(noxta_delete_file(held.c_str(), 0.3), ERR_UNLINK_FAILED);
    EXPECT_GE(monotonic_seconds() - start_time, 0.3);
    EXPECT_TRUE(path_exists(held.c_str()));
    EXPECT_EQ(noxta_rename(held.c_str(), dir.file("to").c_str(), 0.3), 32);  // a sharing violation
}

}  // namespace

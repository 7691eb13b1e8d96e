// POSIX only: the wrapper as child subreaper keeps orphaned grandchildren in
// its tree, and the time of processes that have ended is still charged.
#include <gtest/gtest.h>

#include "common/own_process.h"
#include "common/process_tree.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

// Drives small process trees started from this test process, which SetUp first makes the child
// subreaper. Each command line nests further commands in brackets, and pid files tell the test
// which pids to look for. The order of calls matters: a test waits for the exits it relies on,
// then measures time, and reaps last, since a reaped process is gone from the next snapshot.
struct SubreaperTest : CHILDREN_TEST {
    void SetUp() override { ASSERT_TRUE(become_child_subreaper()); }
};

// Needs the ended process to be still unreaped: once its entry has left the table this runs into
// the timeout and gives false.
bool wait_until_exited(uint32_t pid, double timeout = 20.0) {
    return wait_for(
        [&] {
            PROCESS_TABLE table;
            snapshot_processes(table);
            return table.count(pid) && table[pid].exited;
        },
        timeout);
}

TEST_F(SubreaperTest, KillOfTheTreeReachesAnOrphanedGrandchild) {
    // The middle process starts the orphan and exits at once.
    CHILD_PROCESS& child =
        start({"spawn", "[", "spawn", "[", "pidfile", dir.file("o"), "sleep", "60", "]", "pidfile",
               dir.file("m"), "]", "pidfile", dir.file("c"), "sleep", "60"});
    uint32_t orphan = wait_for_pid_file(dir.file("o"));
    uint32_t middle = wait_for_pid_file(dir.file("m"));
    ASSERT_NE(wait_for_pid_file(dir.file("c")), 0u);
    ASSERT_NE(orphan, 0u);
    // The orphan gets its new parent when the middle process ends, so the parent check below has
    // to wait for that.
    ASSERT_TRUE(wait_until_exited(middle));
    PROCESS_TABLE table;
    snapshot_processes(table);
    EXPECT_EQ(table[orphan].parent_pid, (uint32_t)current_process_id());
    std::vector<uint32_t> out;
    list_descendants((uint32_t)current_process_id(), out);
    EXPECT_TRUE(contains(out, orphan));
    terminate_descendants();
    int status;
    EXPECT_TRUE(child.wait(20, status));
    EXPECT_TRUE(wait_until_exited(orphan));
    EXPECT_GE(reap_orphan_zombies({}), 0.0);
    // The table is emptied first, so an entry from the earlier snapshot cannot pass for a live
    // one.
    snapshot_processes(table = PROCESS_TABLE());
    EXPECT_EQ(table.count(orphan), 0u);
}

TEST_F(SubreaperTest, TimeOfAReapedChildStaysInTheTree) {
    CHILD_PROCESS& child = start({"spawn", "[", "burn", "0.5", "]", "wait", "burn", "0.2",
                                  "pidfile", dir.file("c"), "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("c")), 0u);
    double seconds = tree_cpu_seconds(child.pid);
    // 0.5 s burned by the ended child and 0.2 s by its parent make 0.7 s, with 0.05 s left for
    // coarse clocks.
    EXPECT_GE(seconds, 0.65);
    EXPECT_LT(seconds, 2.0);
}

TEST_F(SubreaperTest, ReapingTakesOrphansOnlyAndReturnsTheirTime) {
    CHILD_PROCESS& child =
        start({"spawn", "[", "spawn", "[", "burn", "0.4", "pidfile", dir.file("o"), "]", "]",
               "pidfile", dir.file("c"), "sleep", "60"});
    CHILD_PROCESS& ended_task = start({"exit", "7"});
    uint32_t orphan = wait_for_pid_file(dir.file("o"));
    ASSERT_NE(orphan, 0u);
    ASSERT_TRUE(wait_until_exited(orphan));
    ASSERT_TRUE(wait_until_exited(ended_task.pid));
    // The ended task is a zombie of this process too, so only the keep list tells it from the
    // orphan.
    std::vector<uint32_t> keep = {child.pid, ended_task.pid};
    EXPECT_GE(orphan_cpu_seconds(keep), 0.35);  // an orphan that ended, not yet reaped
    double reaped = reap_orphan_zombies(keep);
    EXPECT_GE(reaped, 0.35);
    EXPECT_LT(reaped, 2.0);
    PROCESS_TABLE table;
    snapshot_processes(table);
    EXPECT_EQ(table.count(orphan), 0u);
    // The time was handed out with the first reaping, so a second one has nothing left to count.
    EXPECT_NEAR(reap_orphan_zombies(keep), 0.0, 1e-9);
    // The kept task is left for its own wait, which still sees its status.
    int status = -1;
    ASSERT_TRUE(ended_task.wait(5, status));
    EXPECT_EQ(status, 7);
}

}  // namespace

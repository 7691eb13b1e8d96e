/*
 * Checks how process records become a tree and what is then read from it: descendants in order,
 * summed CPU time, and whole trees ended or paused. The ProcessTable tests build small tables by
 * hand, so that reused ids, cycles and missing parents can be set up exactly; the ProcessTreeTest
 * cases do the same work on real children and grandchildren. Records are added first and linked
 * after, and walks then follow the child lists. A walk leaves its marks in the table, so a table
 * must be rebuilt or its marks cleared before the next sum.
 */
#include "common/process_tree.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/own_process.h"
#include "common/process_tree_backend.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

// One process in a hand-made table; user and kernel are CPU seconds, and a tree's sum takes in
// both.
struct ROW {
    uint32_t pid, parent;
    double user, kernel;
};

PROCESS_TABLE table_of(std::initializer_list<ROW> rows) {
    PROCESS_TABLE table;
    for (const ROW& r : rows) add_process_record(table, r.pid, r.parent, r.user, r.kernel);
    // Linking waits until every row is in, because a child may be listed before its parent, as 12
    // is before 4 in the first test.
    link_children(table);
    return table;
}

TEST(ProcessTable, ChildrenAreLinkedInAscendingOrderAndIdleIsItsOwnChild) {
    PROCESS_TABLE table = table_of({{0, 0, 0, 0}, {12, 4, 0, 0}, {4, 0, 0, 0}, {8, 4, 0, 0}, {9, 77, 0, 0}});
    // Id 0 names itself as parent, so it stands in its own child list, ahead of 4. The walks have
    // to cope with that.
    EXPECT_EQ(table[0].child_pids, (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(table[4].child_pids, (std::vector<uint32_t>{8, 12}));
    EXPECT_TRUE(table[9].child_pids.empty());  // parent 77 is not in the table
    for (auto& entry : table) EXPECT_FALSE(entry.second.counted);
}

// 20 names 10 as its parent, but 10 started after it: that is another
// process that got the id of 20's ended parent, and 20 is not its child.
TEST(ProcessTable, AParentThatStartedLaterIsAReusedId) {
    PROCESS_TABLE table = table_of({{10, 1, 0, 0}, {20, 10, 5.0, 0}, {30, 10, 1.0, 0}, {40, 10, 2.0, 0}});
    table[10].start_time = 500;
    table[20].start_time = 400;  // before its "parent"
    table[30].start_time = 500;  // in the same tick
    table[40].start_time = 0;    // unknown
    // table_of has already linked this table once, before the start times were set. This second
    // call must rebuild the lists: 30 and 40 may not appear twice, and 20 may not be among them.
    link_children(table);
    EXPECT_EQ(table[10].child_pids, (std::vector<uint32_t>{30, 40}));
    std::vector<uint32_t> out;
    list_descendants(table, 10, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{30, 40}));
    for (auto& entry : table) entry.second.counted = false;  // the walk marked them
    // 1.0 from 30 and 2.0 from 40; with the 5.0 of 20 wrongly included it would be 8.0.
    EXPECT_DOUBLE_EQ(tree_cpu_seconds(table, 10), 3.0);
}

TEST(ProcessTable, FirstRecordOfReusedIdStays) {
    PROCESS_TABLE table;
    add_process_record(table, 5, 1, 1.0, 2.0);
    // The second record for id 5 is dropped whole: neither its parent 3 nor its times replace the
    // first ones.
    add_process_record(table, 5, 3, 9.0, 9.0);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[5].parent_pid, 1u);
    EXPECT_EQ(table[5].user_seconds, 1.0);
}

// A task 10 with children A and B, where A has a child C.
TEST(ProcessTable, DescendantsArePreOrderByAscendingId) {
    struct CASE {
        uint32_t a, b, c;
        // In the first case 20 is followed by its own child 30 before its sibling 25. In the
        // second, 25 comes before its sibling 40, and 30 comes last although it is smaller than
        // 40, because it lies below it.
        std::vector<uint32_t> expected;
    } cases[] = {{20, 25, 30, {20, 30, 25}}, {40, 25, 30, {25, 40, 30}}};
    for (const CASE& k : cases) {
        PROCESS_TABLE table = table_of({{10, 1, 0, 0}, {k.a, 10, 0, 0}, {k.b, 10, 0, 0}, {k.c, k.a, 0, 0}});
        // The stale 99s must be gone afterwards: the list is replaced, not appended to, and that
        // holds for an unknown root as well.
        std::vector<uint32_t> out(3, 99);
        list_descendants(table, 10, out);
        EXPECT_EQ(out, k.expected);
    }
    PROCESS_TABLE table = table_of({{10, 1, 0, 0}});
    std::vector<uint32_t> out(1, 99);
    list_descendants(table, 11, out);
    EXPECT_TRUE(out.empty());
}

// 1 -> 2 -> 3 -> 1 through reused ids, with 5 a further child of 2.
PROCESS_TABLE cycle_table() {
    return table_of({{1, 3, 1.0, 0.5}, {2, 1, 2.0, 0.0}, {3, 2, 4.0, 0.0}, {5, 2, 8.0, 0.0}});
}

TEST(ProcessTable, CycleEndsWalkAndRootIsNeverItsOwnDescendant) {
    PROCESS_TABLE table = cycle_table();
    std::vector<uint32_t> out;
    list_descendants(table, 1, out);
    // From 1 the walk goes to 2 and 3. The child of 3 is the root again, which is left out, and
    // the walk still returns to 5, the other child of 2.
    EXPECT_EQ(out, (std::vector<uint32_t>{2, 3, 5}));
}

TEST(ProcessTable, TreeCpuCountsEachRecordOnceAndStopsSiblingsAtACountedOne) {
    PROCESS_TABLE table = cycle_table();
    // 1.5 is user plus kernel time of 1. Below 3 the walk meets 1, already counted, but that ends
    // only the child list of 3, so 5 in the list of 2 still adds its 8.0.
    EXPECT_DOUBLE_EQ(tree_cpu_seconds(table, 1), 1.5 + 2.0 + 4.0 + 8.0);
    // From 3 the walk meets 1 -> 2 -> {3 (counted), 5}: it stops at 3, and
    // 5, a sibling after it, is left out.
    table = cycle_table();
    EXPECT_DOUBLE_EQ(tree_cpu_seconds(table, 3), 4.0 + 1.5 + 2.0);
    // The mark shows that 5 was not reached at all, rather than reached and added as nothing.
    EXPECT_FALSE(table[5].counted);
    table = cycle_table();
    EXPECT_EQ(tree_cpu_seconds(table, 42), 0.0);
}

TEST(ProcessTable, IdleProcessAsItsOwnChild) {
    PROCESS_TABLE table = table_of({{0, 0, 100.0, 0}, {4, 0, 1.0, 0}, {8, 4, 2.0, 0}});
    std::vector<uint32_t> out;
    list_descendants(table, 0, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{4, 8}));
    // The listing before this may have marked records, and a marked record would end the sum
    // early, so each walk gets a fresh table.
    table = table_of({{0, 0, 100.0, 0}, {4, 0, 1.0, 0}, {8, 4, 2.0, 0}});
    // The child list of 0 is {0, 4}. 0 is already counted when it is met there, so the walk stops
    // before 4 and only the 100.0 of 0 itself is left.
    EXPECT_DOUBLE_EQ(tree_cpu_seconds(table, 0), 100.0);  // its first child is itself
    table = table_of({{0, 0, 100.0, 0}, {4, 0, 1.0, 0}, {8, 4, 2.0, 0}});
    EXPECT_DOUBLE_EQ(tree_cpu_seconds(table, 4), 3.0);
}

TEST(ProcessTable, ListRetryDoublesTheLargerSize) {
    // The larger of the two arguments is doubled: 0x20000 is 131072, so 300000 wins and gives
    // 600000. With 0 or 0x10000 as the second, the first wins.
    EXPECT_EQ(process_list_retry_size(0x20000, 300000), 600000u);
    EXPECT_EQ(process_list_retry_size(0x20000, 0), 0x40000u);
    EXPECT_EQ(process_list_retry_size(0x20000, 0x10000), 0x40000u);
}

TEST(ProcessStatLine, FieldsAreCountedFromTheLastParenthesis) {
    // The name here is "a b) c)", with a space and parentheses of its own. Splitting at spaces or
    // at the first closing parenthesis would shift every later field.
    const char* line =
        "4321 (a b) c)) S 17 4321 4321 0 -1 4194304 100 0 0 0 250 40 7 3 20 0 1 0 "
        "123 4096 10 18446744073709551615\n";
    PROC_STAT_FIELDS f;
    ASSERT_TRUE(parse_proc_stat(line, strlen(line), f));
    EXPECT_EQ(f.pid, 4321u);
    EXPECT_EQ(f.state, 'S');
    EXPECT_EQ(f.parent_pid, 17u);
    EXPECT_EQ(f.utime, 250u);
    EXPECT_EQ(f.stime, 40u);
    EXPECT_EQ(f.cutime, 7u);
    EXPECT_EQ(f.cstime, 3u);
    EXPECT_EQ(f.group_id, 4321u);
    EXPECT_EQ(f.start_time, 123u);
    // Lines that end before the needed fields must be refused, whether they break off in the name,
    // after the state or among the numbers.
    for (const char* bad : {"", "12 (x", "12 (x) S", "12 (x) S 1 2 3", "x (y) S 1"})
        EXPECT_FALSE(parse_proc_stat(bad, strlen(bad), f)) << bad;
}

using ProcessTreeTest = CHILDREN_TEST;

TEST_F(ProcessTreeTest, SnapshotLinksAStartedChildToThisProcess) {
    CHILD_PROCESS& child = start({"pidfile", dir.file("pid"), "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("pid")), 0u);
    PROCESS_TABLE table;
    EXPECT_EQ(snapshot_processes(table), 0);
    uint32_t own = (uint32_t)current_process_id();
    ASSERT_EQ(table.count(own), 1u);
    ASSERT_EQ(table.count(child.pid), 1u);
    EXPECT_EQ(table[child.pid].parent_pid, own);
    // The link must exist in both directions: the child's record names this process, and this
    // process's list holds the child.
    EXPECT_TRUE(contains(table[own].child_pids, child.pid));
    EXPECT_GT(table.size(), 2u);
}

TEST_F(ProcessTreeTest, DescendantsOfARealTreeAndKillOfTheWholeTree) {
    // The words between the brackets are the steps of the grandchild; those after them belong to
    // the child itself.
    CHILD_PROCESS& child = start({"spawn", "[", "pidfile", dir.file("g"), "sleep", "60", "]",
                                  "pidfile", dir.file("c"), "sleep", "60"});
    uint32_t grandchild = wait_for_pid_file(dir.file("g"));
    ASSERT_NE(wait_for_pid_file(dir.file("c")), 0u);
    ASSERT_NE(grandchild, 0u);
    std::vector<uint32_t> out;
    list_descendants((uint32_t)current_process_id(), out);
    ASSERT_GE(out.size(), 2u);
    // Pre-order puts the child ahead of the grandchild below it, whichever of the two ids is
    // smaller.
    EXPECT_EQ(out[0], child.pid);
    EXPECT_EQ(out[1], grandchild);
    terminate_descendants();
    int status;
    EXPECT_TRUE(child.wait(20, status));
    // The grandchild was not started by this process, so there is no CHILD_PROCESS to wait on and
    // its end is watched by id.
    EXPECT_TRUE(wait_until_ended(grandchild));
    list_descendants((uint32_t)current_process_id(), out);
    // The new list need not be empty, but whatever it still names must have ended.
    for (uint32_t pid : out) EXPECT_FALSE(process_is_running(pid)) << pid;
}

// When end_descendants returns, no descendant runs any more: whoever then
// looks finds every one ended, without waiting.
TEST_F(ProcessTreeTest, EndDescendantsReturnsOnceNoneRuns) {
    CHILD_PROCESS& child = start({"spawn", "[", "pidfile", dir.file("g"), "sleep", "60", "]", "pidfile",
                                  dir.file("c"), "sleep", "60"});
    uint32_t grandchild = wait_for_pid_file(dir.file("g"));
    ASSERT_NE(grandchild, 0u);
    ASSERT_NE(wait_for_pid_file(dir.file("c")), 0u);
    EXPECT_TRUE(end_descendants(30));
    // The test has not waited for the child itself, so a child that has ended must read as not
    // running even if nobody has collected its status.
    EXPECT_FALSE(process_is_running(child.pid));
    EXPECT_FALSE(process_is_running(grandchild));
}

TEST_F(ProcessTreeTest, TreeCpuOfKnownWork) {
    CHILD_PROCESS& child =
        start({"spawn", "[", "burn", "0.4", "pidfile", dir.file("g"), "sleep", "60", "]", "burn",
               "0.4", "pidfile", dir.file("c"), "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("g")), 0u);
    ASSERT_NE(wait_for_pid_file(dir.file("c")), 0u);
    double seconds = tree_cpu_seconds(child.pid);
    // Each process burns 0.4 s before it writes its pid file, so about 0.8 s is complete by now.
    // The lower bound allows for coarse accounting, the upper one for startup cost.
    EXPECT_GE(seconds, 0.75);
    EXPECT_LT(seconds, 2.0);
    terminate_descendants();
    int status;
    ASSERT_TRUE(child.wait(20, status));
    child.release();
    EXPECT_TRUE(wait_until_ended(child.pid));
    // Once the root has ended, its tree counts as nothing, not even the time it had used before.
    EXPECT_EQ(tree_cpu_seconds(child.pid), 0.0);
}

// Two burning processes; while the tree is suspended its CPU time stands.
TEST_F(ProcessTreeTest, SuspendedTreeUsesNoCpuUntilResumed) {
    CHILD_PROCESS& child = start({"spawn", "[", "pidfile", dir.file("g"), "burn", "60", "]",
                                  "pidfile", dir.file("c"), "burn", "60"});
    // Both pid files are awaited before the pause, so that the grandchild already exists and is
    // paused too.
    ASSERT_NE(wait_for_pid_file(dir.file("g")), 0u);
    ASSERT_NE(wait_for_pid_file(dir.file("c")), 0u);
    EXPECT_EQ(pause_or_resume_descendants(false), 0);
    auto cpu = [&] { return tree_cpu_seconds(child.pid); };
    EXPECT_TRUE(stands_still(cpu, 0.8, 0.05));
    // Read while both are still paused, so that only work done after the resume can lift the
    // figure.
    double during = cpu();
    EXPECT_EQ(pause_or_resume_descendants(true), 0);
    // Both members run again; on a machine busy with other tests they may
    // wait a while for a processor.
    EXPECT_TRUE(wait_for([&] { return cpu() - during > 0.5; }, 30, 0.1));
}

TEST_F(ProcessTreeTest, OrphanCpuLeavesKeptChildrenOut) {
    CHILD_PROCESS& kept = start({"burn", "0.3", "pidfile", dir.file("k"), "sleep", "60"});
    CHILD_PROCESS& other = start({"burn", "0.3", "pidfile", dir.file("o"), "sleep", "60"});
    ASSERT_NE(wait_for_pid_file(dir.file("k")), 0u);
    ASSERT_NE(wait_for_pid_file(dir.file("o")), 0u);
    // With nothing kept, both burns count, about 0.6 s. Keeping one child leaves about 0.3 s, and
    // keeping both leaves nothing.
    double both = orphan_cpu_seconds({});
    double one = orphan_cpu_seconds({kept.pid});
    EXPECT_GE(both, 0.55);
    EXPECT_GE(one, 0.25);
    EXPECT_LT(one, both - 0.2);
    EXPECT_NEAR(orphan_cpu_seconds({kept.pid, other.pid}), 0.0, 1e-9);
}

}  // namespace

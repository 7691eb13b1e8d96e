// The count of child ends: a look asks the system again only once a child
// has ended since the last look that asked, and every look asks while ends
// are not counted.
#include "common/child_ends.h"

#include <gtest/gtest.h>

#include <signal.h>

#include "tests/test_support.h"

using namespace test_support;

TEST(ChildEnds, ALookAsksAgainOnlyAfterAChildHasEnded) {
    CHILD_ENDS_SEEN seen;
    if (child_end_count() == 0) {
        EXPECT_TRUE(seen.any_new());
        EXPECT_TRUE(seen.any_new()) << "not counted yet: every look asks";
    }
    ASSERT_TRUE(count_child_ends());
    ASSERT_TRUE(count_child_ends()) << "a second call keeps the count";
    EXPECT_NE(child_end_count(), 0u);
    EXPECT_TRUE(seen.any_new()) << "the first counted look asks";
    EXPECT_FALSE(seen.any_new()) << "nothing has ended since";

    CHILD_PROCESS child = start_test_child({"sleep", "60"});
    ASSERT_NE(child.pid, 0u);
    // Neither a start nor a stop and continue (a suspension) is an end.
    kill((pid_t)child.pid, SIGSTOP);
    kill((pid_t)child.pid, SIGCONT);
    sleep_seconds(0.2);
    EXPECT_FALSE(seen.any_new());

    CHILD_ENDS_SEEN other = seen;
    terminate_pids({child.pid});
    int status;
    ASSERT_TRUE(child.wait(30, status));
    child.release();
    EXPECT_TRUE(wait_for([&] { return seen.any_new(); })) << "the end is counted";
    EXPECT_FALSE(seen.any_new()) << "and seen once";
    EXPECT_TRUE(other.any_new()) << "each look keeps its own place";

    seen.forget();
    EXPECT_TRUE(seen.any_new()) << "a forgotten place asks at once";
}

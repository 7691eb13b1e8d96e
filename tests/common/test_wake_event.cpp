// The one wait with a deadline: it ends at a child's end, at the event
// raised before or during it, or at its deadline, and says which.
#include "common/wake_event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "common/owned_handle.h"
#include "common/process.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

// Long enough that a wait ended by it, instead of by what the test does,
// fails the test whatever the machine's load.
const double NEVER = 120.0;

struct WakeEventTest : ::testing::Test {
    WAKE_EVENT event;
    void SetUp() override { ASSERT_TRUE(event.open()); }
    void TearDown() override { event.close(); }
};

}  // namespace

TEST(WaitMilliseconds, RoundsUpAndStaysInRange) {
    struct CASE {
        double seconds;
        uint32_t ms;
    } cases[] = {{0, 0},          {-1, 0},        {NAN, 0},       {0.0004, 1}, {0.001, 1},
                 {1.9999, 2000},  {1.0, 1000},    {1e12, 2147483647u}};
    for (const CASE& c : cases) EXPECT_EQ(wait_milliseconds(c.seconds), c.ms) << c.seconds;
}

TEST_F(WakeEventTest, ARaiseBeforeTheWaitEndsItAtOnceAndIsTakenByIt) {
    event.raise();
    event.raise();  // raised twice is still one wake
    EXPECT_EQ(wait_for_end_or_wake(PLATFORM_INVALID_HANDLE, event, NEVER), WAKE_EVENT_RAISED);
    double before = monotonic_seconds();
    EXPECT_EQ(wait_for_end_or_wake(PLATFORM_INVALID_HANDLE, event, 0.05), WAKE_DEADLINE);
    EXPECT_GE(monotonic_seconds() - before, 0.05) << "a deadline never comes early";
}

TEST_F(WakeEventTest, ARaiseFromAnotherThreadEndsTheWait) {
    std::thread raiser([this] {
        sleep_seconds(0.1);
        event.raise();
    });
    EXPECT_EQ(wait_for_end_or_wake(PLATFORM_INVALID_HANDLE, event, NEVER), WAKE_EVENT_RAISED);
    raiser.join();
}

TEST_F(WakeEventTest, TheEndOfAChildEndsTheWait) {
    CHILD_PROCESS child = start_test_child({"sleep", "0.2"});
    OWNED_HANDLE end(open_process_end_handle(child.pid));
    ASSERT_TRUE(end.valid());
    EXPECT_EQ(wait_for_end_or_wake(end.get(), event, NEVER), WAKE_PROCESS_ENDED);
    int status = -1;
    ASSERT_TRUE(child.wait(NEVER, status));
    child.release();
    EXPECT_EQ(status, 0);
}

TEST_F(WakeEventTest, ARunningChildLeavesTheWaitToItsDeadline) {
    CHILD_PROCESS child = start_test_child({"sleep", "60"});
    OWNED_HANDLE end(open_process_end_handle(child.pid));
    ASSERT_TRUE(end.valid());
    EXPECT_EQ(wait_for_end_or_wake(end.get(), event, 0.05), WAKE_DEADLINE);
    event.raise();
    EXPECT_EQ(wait_for_end_or_wake(end.get(), event, NEVER), WAKE_EVENT_RAISED);
    terminate_pids({child.pid});
    int status;
    EXPECT_TRUE(child.wait(NEVER, status));
    child.release();
}

TEST(WakeEvent, WithNothingToWaitOnTheDeadlineEndsTheWait) {
    WAKE_EVENT closed;
    EXPECT_FALSE(closed.is_open());
    closed.raise();  // nothing to raise
    double before = monotonic_seconds();
    EXPECT_EQ(wait_for_end_or_wake(PLATFORM_INVALID_HANDLE, closed, 0.05), WAKE_DEADLINE);
    EXPECT_GE(monotonic_seconds() - before, 0.05);
}

TEST(WakeEvent, NoEndHandleForAProcessThatIsNotThere) {
    EXPECT_EQ(open_process_end_handle(0), PLATFORM_INVALID_HANDLE);
}

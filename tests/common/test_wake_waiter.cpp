// The wait kept between calls gives what the one-off wait gives: a child's
// end, the event raised before or during it, or its deadline; and it
// follows the handles each call names, one dropped or replaced included.
#include "common/wake_event.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/owned_handle.h"
#include "common/process.h"
#include "tests/test_support.h"

using namespace test_support;

namespace {

const double NEVER = 120.0;

struct WakeWaiterTest : CHILDREN_TEST {
    WAKE_EVENT event;
    WAKE_WAITER waiter;
    void SetUp() override { ASSERT_TRUE(event.open()); }
    void TearDown() override {
        waiter.close();
        event.close();
        CHILDREN_TEST::TearDown();
    }
};

}  // namespace

TEST_F(WakeWaiterTest, EachWaitEndsAsTheOneOffWaitWould) {
    CHILD_PROCESS& running = start({"sleep", "60"});
    OWNED_HANDLE running_end(open_process_end_handle(running.pid));
    ASSERT_TRUE(running_end.valid());
    // One waiter through every case, as the driver keeps one through a task.
    struct CASE {
        const char* what;
        bool raise_before, raise_during, watch_running;
        double seconds;
        WAKE_REASON expected;
    } cases[] = {
        {"nothing: the deadline", false, false, true, 0.05, WAKE_DEADLINE},
        {"a raise before", true, false, true, NEVER, WAKE_EVENT_RAISED},
        {"the raise was taken: the deadline", false, false, true, 0.05, WAKE_DEADLINE},
        {"a raise from another thread", false, true, true, NEVER, WAKE_EVENT_RAISED},
        {"no end handle: the deadline", false, false, false, 0.05, WAKE_DEADLINE},
        {"no end handle, a raise", true, false, false, NEVER, WAKE_EVENT_RAISED},
        {"the end handle back", false, false, true, 0.05, WAKE_DEADLINE},
    };
    for (const CASE& c : cases) {
        if (c.raise_before) event.raise();
        std::thread raiser([&] {
            if (!c.raise_during) return;
            sleep_seconds(0.1);
            event.raise();
        });
        double before = monotonic_seconds();
        PLATFORM_HANDLE end = c.watch_running ? running_end.get() : PLATFORM_INVALID_HANDLE;
        EXPECT_EQ(waiter.wait(end, event, c.seconds), c.expected) << c.what;
        if (c.expected == WAKE_DEADLINE) {
            EXPECT_GE(monotonic_seconds() - before, c.seconds) << c.what;
        }
        raiser.join();
    }
}

TEST_F(WakeWaiterTest, TheEndOfAChildNamedAfterAnotherEndsTheWait) {
    CHILD_PROCESS& first = start({"sleep", "60"});
    CHILD_PROCESS& second = start({"sleep", "0.3"});
    OWNED_HANDLE first_end(open_process_end_handle(first.pid));
    ASSERT_TRUE(first_end.valid());
    EXPECT_EQ(waiter.wait(first_end.get(), event, 0.05), WAKE_DEADLINE);
    // The first handle goes, as a task's does when it ends; the next one
    // may come back under the same number.
    EXPECT_EQ(waiter.wait(PLATFORM_INVALID_HANDLE, event, 0.01), WAKE_DEADLINE);
    first_end.reset();
    OWNED_HANDLE second_end(open_process_end_handle(second.pid));
    ASSERT_TRUE(second_end.valid());
    EXPECT_EQ(waiter.wait(second_end.get(), event, NEVER), WAKE_PROCESS_ENDED);
    // Ended and not yet reaped, it stays ended for every later wait.
    EXPECT_EQ(waiter.wait(second_end.get(), event, NEVER), WAKE_PROCESS_ENDED);
}

TEST_F(WakeWaiterTest, AMovedWaiterWaitsOnWhereTheOtherLeftOff) {
    EXPECT_EQ(waiter.wait(PLATFORM_INVALID_HANDLE, event, 0.01), WAKE_DEADLINE);
    WAKE_WAITER moved(std::move(waiter));
    event.raise();
    EXPECT_EQ(moved.wait(PLATFORM_INVALID_HANDLE, event, NEVER), WAKE_EVENT_RAISED);
    EXPECT_EQ(waiter.wait(PLATFORM_INVALID_HANDLE, event, 0.01), WAKE_DEADLINE) << "the emptied one waits anew";
}

// The client library plays a client that rings: its segment has a bell,
// every request it puts rings it, and a heartbeat does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client_slot.h"
#include "tests/slotctl/client_test_support.h"

TEST(ClientSlotBell, EachRequestPutRingsAndAHeartbeatDoesNot) {
    TEST_SLOT slot;
    CLIENT_SLOT client;
    client.dir = slot.path();
    std::string error;
    // Nothing in the slot reads the channels: every message stays put.
    ASSERT_TRUE(client.start(test_support::bin_path("test_child"), {"sleep", "60"}, slot.file("log.txt"), error))
        << error;
    ASSERT_NE(client.segment.bell, nullptr);
    const uint32_t& rings = client.segment.bell->rings;
    const uint32_t first = rings;
    std::vector<CHANNEL_MESSAGE> passed;
    client.tick(client_clock_seconds(), passed);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_STREQ(passed[0].channel, "heartbeat");
    EXPECT_EQ(rings, first) << "a heartbeat is not rung for";
    client.queue_control(SUSPEND_MESSAGE);
    client.trickle_down_queue.push_back(TRICKLE_DOWN_MESSAGE);
    client.tick(client_clock_seconds(), passed);
    EXPECT_EQ(passed.size(), 3u);
    EXPECT_EQ(rings, first + 2) << "the control message and the trickle-down notice";
    client.queue_control(RESUME_MESSAGE);
    client.tick(client_clock_seconds(), passed);
    EXPECT_EQ(passed.size(), 3u) << "the control channel still holds the suspend";
    EXPECT_EQ(rings, first + 2) << "nothing put, nothing rung";
}
